-- Behaviour particular to Lua 5.0.
-- `next` order follows the 5.0 table layout.
local h = {}
for _, k in ipairs({"a", "b", "c", "d", "e", "f", "g", "h"}) do h[k] = true end
local line = ""
for k in pairs(h) do line = line .. k end
print(line)
-- unpack honours the field n.
print(unpack({n = 2, "a", "b", "c"}))
-- A numeric for loop has one variable for all its iterations.
local t = {}
for i = 1, 3 do t[i] = function() return i end end
print(t[1](), t[2](), t[3]())
-- for k, v in t iterates a table directly.
for k, v in {x = 1} do print(k, v) end
-- rawget and rawset use the topmost arguments.
local r = {}
print(rawset(r, 1, 2, 3) == 1, r[2], rawget(r, 1, 2))
-- gsub with a function: a non-string result removes the match.
print(string.gsub("abc", "b", function() return nil end))
print(string.gsub("abc", "b", function() return false end))
-- byte out of range returns nothing.
print(string.byte("abc", 10))
print(select == nil, string.gmatch == nil, string.format == nil, coroutine.running == nil)
-- gfind does not anchor on ^.
for w in string.gfind("a^b", "^b") do print(w) end
-- find with an empty pattern past the end.
print(string.find("abc", "", 10))
-- tostring of -0 is 0 after constant folding.
print(-0)
print(_VERSION, type(newproxy(true)), getmetatable(newproxy(true)) ~= nil)
-- string.dump writes a chunk that loadstring reads back; closures with upvalues cannot be dumped.
print(loadstring(string.dump(function(a) return a * 2, "dumped" end))(21))
local captured = 1
print(pcall(string.dump, function() return captured end))
print(pcall(string.dump, print))
-- A number left of `..` reaches __concat as text; one on the right stays a number.
local cat = setmetatable({}, {__concat = function(a, b) return type(a) .. "," .. type(b) end})
print(1 .. cat, cat .. 2, "s" .. cat)
