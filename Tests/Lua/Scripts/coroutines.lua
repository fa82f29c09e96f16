-- oracle
-- Coroutines: passing values, status, wrap, errors.
local co = coroutine.create(function(a, b)
  print("start", a, b)
  local c = coroutine.yield(a + b)
  print("got", c)
  local d, e = coroutine.yield(c * 2)
  print("got", d, e)
  return "end", 99
end)
print(coroutine.status(co))
print(coroutine.resume(co, 1, 2))
print(coroutine.status(co))
print(coroutine.resume(co, 10))
print(coroutine.resume(co, "x", "y"))
print(coroutine.status(co))
print(coroutine.resume(co))
local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)
print(gen(), gen(), gen())
local function producer()
  return coroutine.create(function()
    for _, v in ipairs({"a", "b", "c"}) do coroutine.yield(v) end
  end)
end
local p = producer()
local acc = ""
while true do
  local ok, v = coroutine.resume(p)
  if not v then break end
  acc = acc .. v
end
print(acc, coroutine.status(p))
local failing = coroutine.create(function() error({code = 7}) end)
local ok, err = coroutine.resume(failing)
print(ok, type(err), err.code, coroutine.status(failing))
local nested = coroutine.create(function()
  local inner = coroutine.create(function() coroutine.yield("inner") return "inner done" end)
  print(coroutine.resume(inner))
  coroutine.yield("outer")
  print(coroutine.resume(inner))
end)
print(coroutine.resume(nested))
print(coroutine.resume(nested))
