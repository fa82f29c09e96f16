-- oracle
-- Variable arguments through the implicit `arg` table.
local function count(...) return arg.n end
print(count(), count(nil), count(1, nil, nil))
local function pass(...) return unpack(arg) end
print(pass(1, 2, 3))
local function first(a, ...) return a, arg.n, arg[1], arg[2] end
print(first(), first(1), first(1, 2), first(1, 2, 3))
local function sum(...)
  local s = 0
  for i = 1, arg.n do s = s + (arg[i] or 0) end
  return s
end
print(sum(1, 2, 3, nil, 4))
local function multi() return 1, 2, 3 end
print(multi(), multi())
print((multi()))
local a, b, c, d = multi()
print(a, b, c, d)
local function tail(...) return pass(unpack(arg)) end
print(tail("x", "y"))
local t = {multi(), multi(), 10}
print(t[1], t[2], t[3], t[4], t[5])
