-- The collector: forced collections, weak tables and finalizer order.
collectgarbage()
local before = gcinfo()
local junk = {}
for i = 1, 2000 do junk[i] = {i, tostring(i)} end
local peak = gcinfo()
print(peak > before)
junk = nil
collectgarbage()
print(gcinfo() < peak / 4)
local count, threshold = gcinfo()
print(threshold >= count)
local weakValues = setmetatable({}, {__mode = "v"})
local weakKeys = setmetatable({}, {__mode = "k"})
local strong = {}
weakValues[1] = {}
weakValues[2] = strong
weakValues[3] = "strings stay"
weakValues[4] = 42
weakKeys[{}] = "dropped"
weakKeys[strong] = "kept"
weakKeys["str"] = "kept too"
collectgarbage()
local n = 0
for k, v in pairs(weakKeys) do n = n + 1 end
print(weakValues[1], weakValues[2] == strong, weakValues[3], weakValues[4], n)
local order = ""
local function finalized(tag)
  local u = newproxy(true)
  getmetatable(u).__gc = function() order = order .. tag end
  return u
end
local keep = {}
for i = 1, 4 do keep[i] = finalized(tostring(i)) end
keep = nil
collectgarbage()
print(order)
-- A userdata waiting for finalization leaves weak values at once.
local cache = setmetatable({}, {__mode = "v"})
cache.u = finalized("x")
collectgarbage()
print(cache.u, order)
-- Closures keep their upvalues alive through collections.
local function make()
  local data = {value = "alive"}
  return function() return data.value end
end
local f = make()
collectgarbage()
print(f())
-- Coroutines suspended with open upvalues survive a collection.
local co = coroutine.wrap(function()
  local local_value = {v = "still here"}
  local get = function() return local_value.v end
  coroutine.yield(get)
  return get()
end)
local getter = co()
collectgarbage()
print(getter(), co())
