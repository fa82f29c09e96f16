-- oracle
-- Integer-valued arithmetic, precedence and comparisons (same in float and double).
print(1 + 2, 7 - 10, 6 * 7, 7 / 2, -3 - -3)
print(2 + 3 * 4, (2 + 3) * 4, 10 - 2 - 3, 100 / 10 / 5)
print(-2 * -2, - -2, 1 / 4 + 1 / 4)
print(1 < 2, 2 < 1, 2 <= 2, 3 >= 4, 1 == 1.0, 1 ~= 2)
print("a" < "b", "abc" < "abd", "" < "a", "Z" < "a", "a\0b" < "a\0c")
print(65536 + 1, 99999 - 1, 0.5 + 0.25)
local x = 10
x = x + 1; x = x * 2; x = x - 4; x = x / 3
print(x)
print(not nil, not false, not 0, not "", nil and 1, false or "d", 1 and 2, nil or false)
for _, pair in ipairs({{1, 2}, {2, 1}, {1, 1}}) do
  local a, b = pair[1], pair[2]
  print(a < b, a <= b, a > b, a >= b, a == b, a ~= b)
end
