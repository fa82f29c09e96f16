-- Function environments, the globals of a thread, and protected environments.
x = "global x"
local function show() return x end
local env = {x = "env x"}
setfenv(show, env)
print(show(), x)
print(getfenv(show) == env, getfenv(print) == _G, getfenv(0) == _G, getfenv() == _G)
local function nested()
  local inner = function() return x end
  return inner()
end
setfenv(nested, {x = "inherited"})
print(nested())
local function changeCaller()
  setfenv(2, {print = print, x = "level 2"})
end
local function victim()
  changeCaller()
  return x
end
print(victim())
local protected = setmetatable({}, {})
rawset(protected, "__fenv", "hidden")
local function guarded() return 1 end
setfenv(guarded, protected)
print(getfenv(guarded))
print(pcall(setfenv, guarded, {}))
print(pcall(setfenv, print, {}))
print(pcall(getfenv, -1))
print(pcall(getfenv, 50))
local compiled = loadstring("return y")
y = "from loadstring"
print(compiled())
local sandbox = {y = "sandboxed"}
setfenv(compiled, sandbox)
print(compiled())
_G.z = 1
print(z, _G._G == _G)
-- A tail call leaves no function, hence no environment, at its level.
local function envOfCaller() return getfenv(2) end
local function tailCaller() return envOfCaller() end
print(pcall(tailCaller))
local function setCaller() setfenv(2, {}) end
local function tailSetter() return setCaller() end
print(pcall(tailSetter))
