-- oracle
-- Every metamethod event the core consults.
local mt = {}
mt.__add = function(a, b) return "add" end
mt.__sub = function(a, b) return "sub" end
mt.__mul = function(a, b) return "mul" end
mt.__div = function(a, b) return "div" end
mt.__unm = function(a) return "unm" end
mt.__concat = function(a, b) return "concat" end
mt.__call = function(self, a, b) return "call", a, b end
mt.__eq = function(a, b) return true end
mt.__lt = function(a, b) return a.v < b.v end
mt.__le = function(a, b) return a.v <= b.v end
local a = setmetatable({v = 1}, mt)
local b = setmetatable({v = 2}, mt)
print(a + 1, 1 - a, a * a, 2 / a, -a, a .. "s", "s" .. a, 1 .. a)
print(a(10, 20))
print(a == b, a ~= b, a == a, a < b, b < a, a <= b, b >= a, a > b)
print(a == 1, rawequal(a, b))
-- __eq is used only with the same handler on both sides.
local other = setmetatable({}, {__eq = function() return true end})
print(a == other)
-- __le falls back to not (b < a).
local lt_only = {__lt = function(x, y) return x.v < y.v end}
local p = setmetatable({v = 1}, lt_only)
local q = setmetatable({v = 2}, lt_only)
print(p <= q, q <= p)
-- __index: table chain and function.
local base = {greet = function(self) return "hello " .. self.name end}
local derived = setmetatable({}, {__index = base})
local obj = setmetatable({name = "obj"}, {__index = derived})
print(obj:greet(), obj.missing)
local computed = setmetatable({}, {__index = function(t, k) return k .. k end})
print(computed.ab, computed[1])
-- __newindex: function and table redirection.
local store = {}
local proxy = setmetatable({}, {__newindex = store})
proxy.x = 5
print(rawget(proxy, "x"), store.x)
local seen = ""
local watched = setmetatable({}, {__newindex = function(t, k, v) seen = seen .. k .. "=" .. v .. ";" rawset(t, k, v) end})
watched.a = 1
watched.a = 2
watched.b = 3
print(seen, watched.a, watched.b)
-- __index is not consulted for present keys, __newindex not for existing ones.
local counted = 0
local guard = setmetatable({present = 1}, {__index = function() counted = counted + 1 end})
local _ = guard.present
_ = guard.absent
print(counted)
-- getmetatable honours __metatable; setmetatable refuses to change it.
local locked = setmetatable({}, {__metatable = "locked"})
print(getmetatable(locked), pcall(setmetatable, locked, {}))
print(getmetatable(1), getmetatable(print))
-- __tostring
print(tostring(setmetatable({}, {__tostring = function() return "custom" end})))
-- A metamethod set again after being cleared is seen at once.
local late = {}
local user = setmetatable({}, late)
late.__index = function() return "first" end
late.__index = nil
local before = user.missing
late.__index = function() return "again" end
print(before, user.missing)
-- Metamethods called at every stack depth and offset, so that pushing their arguments
-- grows the stack: each run starts on a fresh coroutine stack, and each extra pcall moves
-- the frames up by one slot.
local deep = setmetatable({}, {
  __concat = function(x, y) return "c" end,
  __add = function(x, y) return 1 end,
  __index = function(t, k) return 2 end,
  __newindex = function() end,  -- no parameters: its own frame asks for little room
  __lt = function(x, y) return true end,
  __eq = function(x, y) return true end,
})
local twin = setmetatable({}, getmetatable(deep))
local total = 0
-- Each operation runs in the recursive function's own frame, and no C function runs there:
-- a C call would reserve room that hides the fault.
local function descend(operation, n)
  if n == 0 then return end
  local ok
  if operation == 1 then ok = "a" .. deep == "c"
  elseif operation == 2 then ok = deep + 1 == 1
  elseif operation == 3 then ok = deep.key == 2
  elseif operation == 4 then ok = deep < twin
  elseif operation == 5 then ok = deep == twin
  else deep.key = 1 ok = true end
  if ok then total = total + 1 end
  descend(operation, n - 1)
end
for operation = 1, 6 do
  for shift = 0, 12 do
    local chain = {}
    for i = 1, shift do chain[i] = pcall end
    for depth = 1, 30 do
      chain[shift + 1] = descend
      chain[shift + 2] = operation
      chain[shift + 3] = depth
      coroutine.wrap(function() pcall(unpack(chain)) end)()
    end
  end
end
print(total)
