-- Reference workloads for the benchmarks (bench/PeerReference.h): the same
-- work as our benchmark of the same name, timed with os.clock (the process's
-- CPU time, the clock our side uses), figures printed as "name milliseconds"
-- lines. Runs under Lua 5.4; the suite also under LuaJIT (-joff), so the file
-- keeps to what both parse.
--   array_append N            appending N numbers one at a time to an empty table
--                             (the median of runs of 2,000,000 appends in all)
--   gc_churn LIVE FRAMES      LIVE small objects held by one table; each frame
--                             replaces 1% of them (generational mode)
--   gc_full LIVE              a full collection with LIVE small objects live
--                             (the median of ten)
--   fib N                     the recursive fib(N), best of five runs
--   instances N               N small tables made, each entered in a list and
--                             in a map by id, then taken out of both and
--                             collected
--   suite NAME ARGS...        one run of a workload of the interpreter's suite
--                             (bench/bench_workloads.cpp), as "NAME_ms"
local mode = arg[1]
local clock = os.clock

local function report(name, seconds) print(name .. " " .. string.format("%.6f", seconds * 1000)) end
local function median(times)
  table.sort(times)
  local n = #times
  if n % 2 == 1 then return times[(n + 1) / 2] end
  return (times[n / 2] + times[n / 2 + 1]) / 2
end

if mode == "array_append" then
  local n = tonumber(arg[2])
  local reps = math.max(1, math.floor(2000000 / n))
  local times = {}
  for r = 1, reps do
    local t0 = clock()
    local t = {}
    for i = 1, n do t[#t + 1] = i end
    times[r] = clock() - t0
  end
  report("append_ms", median(times))
elseif mode == "gc_churn" then
  local live, frames = tonumber(arg[2]), tonumber(arg[3])
  collectgarbage("generational")
  local objects = {}
  for i = 1, live do objects[i] = {x = i} end
  collectgarbage("collect")
  local per = math.max(1, math.floor(live / 100))
  local seed = 12345
  -- "frame": the collector paced by allocation, as Lua runs by default;
  -- "step": a young collection forced at the end of every frame.
  for _, forced in ipairs({false, true}) do
    local times = {}
    for f = 1, frames do
      local t0 = clock()
      for _ = 1, per do
        seed = (seed * 1103515245 + 12345) % 2147483648
        local k = seed % live + 1
        objects[k] = {x = f}
      end
      if forced then collectgarbage("step", 0) end
      times[f] = clock() - t0
    end
    local sum = 0
    for f = 1, frames do sum = sum + times[f] end
    table.sort(times)
    local name = forced and "step" or "frame"
    report(name .. "_mean_ms", sum / frames)
    report(name .. "_p99_ms", times[math.max(1, math.ceil(frames * 0.99))])
  end
elseif mode == "gc_full" then
  local live = tonumber(arg[2])
  local objects = {}
  for i = 1, live do objects[i] = {x = i} end
  collectgarbage("collect")
  local times = {}
  for r = 1, 10 do
    local t0 = clock()
    collectgarbage("collect")
    times[r] = clock() - t0
  end
  report("full_ms", median(times))
elseif mode == "fib" then
  local n = tonumber(arg[2])
  local function fib(k)
    if k < 2 then return k end
    return fib(k - 1) + fib(k - 2)
  end
  local best = math.huge
  for _ = 1, 5 do
    local t0 = clock()
    fib(n)
    local dt = clock() - t0
    if dt < best then best = dt end
  end
  report("fib_ms", best)
elseif mode == "instances" then
  local n = tonumber(arg[2])
  collectgarbage("collect")
  local t0 = clock()
  local list, byId = {}, {}
  for i = 1, n do
    local o = {id = 100000 + i, x = i % 1000, y = math.floor(i / 1000), depth = 0, alive = true}
    list[i] = o
    byId[o.id] = o
  end
  for i = 1, n do
    local o = list[i]
    o.alive = false
    byId[o.id] = nil
    list[i] = nil
  end
  collectgarbage("collect")
  report("instances_ms", clock() - t0)
elseif mode == "suite" then
  local name = arg[2]
  local a, b = tonumber(arg[3]), tonumber(arg[4])
  local work = {}
  function work.fib(n)
    local function fib(k)
      if k < 2 then return k end
      return fib(k - 1) + fib(k - 2)
    end
    return fib(n)
  end
  function work.loop(n)
    local i, s = 0, 0
    while i < n do
      s = s + i * 2
      i = i + 1
    end
    return s
  end
  function work.arrays(passes, m)
    local t = {}
    local i = 0
    while i < m do
      t[i] = i
      i = i + 1
    end
    local s, j = 0, 0
    while j < passes do
      i = 0
      while i < m do
        s = s + t[i]
        i = i + 1
      end
      j = j + 1
    end
    return s
  end
  function work.strings(n)
    local s
    local i = 0
    while i < n do
      s = ""
      local j = 0
      while j < 16 do
        s = s .. "ab"
        j = j + 1
      end
      i = i + 1
    end
    return s
  end
  function work.fields(n)
    local self, st = {v = 0}, {x = 0}
    local i = 0
    while i < n do
      self.v = self.v + 1
      st.x = st.x + self.v
      i = i + 1
    end
    return st.x
  end
  function work.calls(n)
    local function sum3(x, y, z) return x + y - z end
    local holder = {}
    function holder.m(self, x, y, z) return x + y - z end
    local s, i = 0, 0
    while i < n do
      s = sum3(s, i, 1)
      s = holder:m(s, 1, i)
      i = i + 1
    end
    return s
  end
  function work.with(passes, count)
    local instances = {}
    for k = 1, count do instances[k] = {v = 0} end
    local t0 = clock()
    for _ = 1, passes do
      for k = 1, count do
        local o = instances[k]
        o.v = o.v + 1
      end
    end
    return instances[1].v, clock() - t0
  end
  function work.switch(n)
    local state, s, i = 0, 0, 0
    while i < n do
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
      i = i + 1
    end
    return s
  end
  function work.sort(passes, m)
    local t = {}
    for _ = 1, passes do
      for i = 0, m - 1 do t[i] = m - i end
      for i = 1, m - 1 do
        local key = t[i]
        local j = i - 1
        while j >= 0 and t[j] > key do
          t[j + 1] = t[j]
          j = j - 1
        end
        t[j + 1] = key
      end
    end
    return t[0] * 1000 + t[m - 1]
  end
  local f = work[name]
  if not f then
    io.stderr:write("unknown suite workload\n")
    os.exit(1)
  end
  local t0 = clock()
  local _, own = f(a, b)
  local dt = clock() - t0
  -- A workload that sets up outside its timed part reports its own time.
  if own then dt = own end
  report(name .. "_ms", dt)
else
  io.stderr:write("unknown workload\n")
  os.exit(1)
end
