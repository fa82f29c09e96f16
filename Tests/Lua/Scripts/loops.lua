-- oracle
-- Numeric and generic for, while, repeat, break.
local out = ""
for i = 1, 5 do out = out .. i end
for i = 5, 1, -2 do out = out .. i end
for i = 1, 0 do out = out .. "never" end
for i = 1, 3, 1 do out = out .. "." end
print(out)
for i = 0.5, 2, 0.5 do io = io end
local n = 0
for i = 1, 10 do if i > 4 then break end n = n + i end
print(n)
local w = 0
while true do w = w + 1 if w >= 7 then break end end
print(w)
local r = 0
repeat r = r + 2 until r > 9
print(r)
for i, v in ipairs({"a", "b", nil, "d"}) do print(i, v) end
local function range(n)
  local i = 0
  return function() i = i + 1 if i <= n then return i, i * i end end
end
for i, sq in range(3) do print(i, sq) end
for k, v in next, {x = 1} do print(k, v) end
local s = 0
for i = "1", "3" do s = s + i end
print(s)
