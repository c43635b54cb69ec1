-- The twins of the data-file workloads (bench/FileWorkloads.h), for
-- bench/bench_file_workloads.cpp: "lua peer_file_workloads.lua NAME N" runs
-- one and prints "NAME_ms <milliseconds of os.clock>" and "NAME_sum <answer>",
-- the answer our file prints. Runs under Lua 5.4 and LuaJIT (-joff), so the
-- file keeps to what both parse.
local name, n = arg[1], tonumber(arg[2])
local clock = os.clock
local floor = math.floor
local work = {}

function work.loop(n)
  local i, s = 0, 0
  while i < n do
    s = s + i * 2
    i = i + 1
  end
  return s
end

function work.fib(n)
  local function fib(k)
    if k < 2 then return k end
    return fib(k - 1) + fib(k - 2)
  end
  return fib(n)
end

function work.arrays(n)
  local a = {}
  for i = 0, 999 do a[i] = i end
  local s = 0
  for _ = 1, n do
    for i = 0, 999 do s = s + a[i] end
  end
  return s
end

function work.strings(n)
  local t = 0
  for _ = 1, n do
    local s = ""
    for _ = 1, 16 do s = s .. "ab" end
    t = t + #s
  end
  return t
end

function work.switch(n)
  local state, s = 0, 0
  for _ = 1, n do
    if state == 0 then
      s = s + 1
      state = 1
    elseif state == 1 then
      s = s + 2
      state = 2
    elseif state == 2 then
      s = s + 3
      state = 3
    elseif state == 3 then
      s = s - 1
      state = 4
    elseif state == 4 then
      state = 0
    end
  end
  return s
end

function work.sort(n)
  local a = {}
  for i = 0, 299 do a[i] = 300 - i end
  for _ = 1, n do
    for i = 0, 299 do a[i] = 300 - i end
    for i = 1, 299 do
      local key = a[i]
      local j = i - 1
      while j >= 0 and a[j] > key do
        a[j + 1] = a[j]
        j = j - 1
      end
      a[j + 1] = key
    end
  end
  return a[0] * 1000 + a[299]
end

function work.with(n)
  local units = {}
  for k = 1, 1000 do units[k] = {v = 0} end
  for _ = 1, n do
    for k = 1, 1000 do
      local u = units[k]
      u.v = u.v + 1
    end
  end
  local t = 0
  for k = 1, 1000 do t = t + units[k].v end
  return t
end

function work.floats(n)
  local self = {px = 0, vx = 0}
  for _ = 1, n do
    self.vx = self.vx * 0.999 + 0.5
    self.px = self.px + self.vx * 0.016
  end
  return floor(self.px)
end

function work.hash(n)
  local s = "the quick brown fox jumps over the lazy dog while 0123456789!?"
  local len, h = #s, 0
  for _ = 1, n do
    for j = 1, len do
      h = (h * 31 + string.byte(string.sub(s, j, j))) % 1000003
    end
  end
  return h
end

function work.dsmap(n)
  local m = {}
  for i = 0, n - 1 do m[tostring(i) .. "k"] = i end
  local t = 0
  for i = 0, n - 1 do t = t + m[tostring(i) .. "k"] end
  return t
end

function work.args(n)
  local function sum6(a, b, c, d, e, f) return a + b + c + d + e - f end
  local s = 0
  for i = 0, n - 1 do s = sum6(s, i, 1, 2, 3, i) end
  return s
end

function work.strswitch(n)
  local words = {[0] = "apple", "pear", "plum", "fig"}
  local t = 0
  for i = 0, n - 1 do
    local w = words[i % 4]
    local continue = false
    if w == "apple" then
      t = t + 1
    elseif w == "pear" then
      t = t + 2
      continue = true
    elseif w == "plum" then
      t = t + 3
    else
      t = t - 1
    end
    if not continue then t = t + 10 end
  end
  return t
end

-- Globals: the loop's two variables live in the global table.
function work.globals(n)
  g_i, g_s = 0, 0
  while g_i < n do
    g_s = g_s + g_i % 7
    g_i = g_i + 1
  end
  return g_s
end

function work.flood(n)
  local wall, seen, st = {}, {}, {}
  for k = 0, 9999 do wall[k] = (k % 7 == 3) and 1 or 0 end
  local total = 0
  for _ = 1, n do
    for k = 0, 9999 do seen[k] = wall[k] end
    st[0] = 0
    local sp, count = 1, 0
    seen[0] = 1
    while sp > 0 do
      sp = sp - 1
      local k = st[sp]
      count = count + 1
      local x = k % 100
      if x > 0 and seen[k - 1] == 0 then
        seen[k - 1] = 1
        st[sp] = k - 1
        sp = sp + 1
      end
      if x < 99 and seen[k + 1] == 0 then
        seen[k + 1] = 1
        st[sp] = k + 1
        sp = sp + 1
      end
      if k >= 100 and seen[k - 100] == 0 then
        seen[k - 100] = 1
        st[sp] = k - 100
        sp = sp + 1
      end
      if k < 9900 and seen[k + 100] == 0 then
        seen[k + 100] = 1
        st[sp] = k + 100
        sp = sp + 1
      end
    end
    total = total + count
  end
  return total
end

-- Fields: the other instance is reached through its id at every access.
function work.fields(n)
  local instances = {[100001] = {px = 0, vx = 1}}
  local self = {vx = 0}
  local o = 100001
  for _ = 1, n do
    self.vx = self.vx * 0.999 + instances[o].vx * 0.5
    instances[o].px = instances[o].px + self.vx * 0.016
    instances[o].vx = instances[o].vx * 0.9999
  end
  return floor(instances[o].px)
end

-- Calls: the arguments by name and by their position (argument[k]).
function work.calls(n)
  local select = select
  local function mix6(...)
    local a0, a1, a2, a3, a4, a5 = ...
    local t = a0 - a1 + a2 - a3 + a4 - a5
    for k = 1, 6 do t = t + select(k, ...) end
    return t
  end
  local s = 0
  for i = 0, n - 1 do s = mix6(i, 1, 2, 3, i, 5) + s end
  return s
end

local f = work[name]
if not f then
  io.stderr:write("unknown file workload\n")
  os.exit(1)
end
local t0 = clock()
local answer = f(n)
local dt = clock() - t0
print(name .. "_ms " .. string.format("%.6f", dt * 1000))
print(name .. "_sum " .. string.format("%.17g", answer))
