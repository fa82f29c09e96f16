-- oracle
-- Closures and upvalues: sharing, closing on block exit, recursion.
local function counter()
  local n = 0
  return function() n = n + 1 return n end, function() return n end
end
local inc, get = counter()
inc() inc()
print(get(), inc(), get())
local fs = {}
for i = 1, 3 do
  local j = i * 10
  fs[i] = function() return j end
end
print(fs[1](), fs[2](), fs[3]())
local shared = {}
do
  local v = 1
  shared.set = function(x) v = x end
  shared.get = function() return v end
end
shared.set(42)
print(shared.get())
local function outer()
  local a = 1
  local function mid()
    local b = 2
    return function() a = a + b b = b + 1 return a, b end
  end
  return mid()
end
local f = outer()
print(f())
print(f())
local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end
print(fact(7))
local gen = {}
local k = 1
while k <= 3 do
  local kk = k
  gen[k] = function() return kk end
  k = k + 1
end
print(gen[1](), gen[2](), gen[3]())
local function deep(n) if n == 0 then return 0 end return deep(n - 1) end
print(deep(1000))
