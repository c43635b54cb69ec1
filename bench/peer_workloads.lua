-- Reference workloads for the benchmarks (bench/PeerReference.h): the same
-- work as our benchmark of the same name, timed with os.clock, figures
-- printed as "name milliseconds" lines.
--   array_append N            appending N numbers one at a time to an empty table
--   gc_churn LIVE FRAMES      LIVE small objects held by one table; each frame
--                             replaces 1% of them (generational mode)
--   gc_full LIVE              a full collection with LIVE small objects live
--   fib N                     the recursive fib(N), best of five runs
local mode = arg[1]
local clock = os.clock

local function report(name, seconds) print(name .. " " .. string.format("%.6f", seconds * 1000)) end

if mode == "array_append" then
  local n = tonumber(arg[2])
  local reps = math.max(1, math.floor(2000000 / n))
  local best = math.huge
  for _ = 1, reps do
    local t0 = clock()
    local t = {}
    for i = 1, n do t[#t + 1] = i end
    local dt = clock() - t0
    if dt < best then best = dt end
  end
  report("append_ms", best)
elseif mode == "gc_churn" then
  local live, frames = tonumber(arg[2]), tonumber(arg[3])
  collectgarbage("generational")
  local objects = {}
  for i = 1, live do objects[i] = {x = i} end
  collectgarbage("collect")
  local per = math.max(1, live // 100)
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
  local best = math.huge
  for _ = 1, 10 do
    local t0 = clock()
    collectgarbage("collect")
    local dt = clock() - t0
    if dt < best then best = dt end
  end
  report("full_ms", best)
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
else
  io.stderr:write("unknown workload\n")
  os.exit(1)
end
