-- oracle
-- Strings, coercions and concatenation.
print("10" + 5, "3" * "4", 10 .. 20, "x" .. 1 .. 2)
print(" 12 " + 0, "1e1" + 0, ".5" * 2, "5." * 2)
print(tonumber("  0012  "), tonumber("1e2"), tonumber(""), tonumber(" "), tonumber("1 2"), tonumber("abc"))
print(tonumber("ff", 16), tonumber("777", 8), tonumber("z", 36), tonumber("102", 2), tonumber("  11  ", 2))
print(tonumber(12), tonumber("12", 10), tonumber("-8"), tonumber("+8"))
print(string.len("a\0b"), "a\0b" == "a\0b", "a\0b" == "a\0c")
local s = "line1\nline2\ttab \"q\" \\ \065\066"
print(s)
print([[long
string]])
print('single' .. "double", "\97\98\99")
-- Text converts as C's strtod reads it; only white space may follow.
print(tonumber("0x10"), tonumber(" 0XfF "), tonumber("-0x8"), "0x10" + 1, tonumber("0x1p4"))
print(tonumber("0x"), tonumber("0x1g"), tonumber("1e"), tonumber("1.5x"), tonumber("0x10 1"))
-- Numbers joined among strings, several by one instruction, and beside an empty string.
print(1 .. 2 .. "a" .. 3.5 .. -4 .. "" .. 250000 .. "b", type(7 .. ""), 7 .. "", "" .. 8)
local wrap = setmetatable({}, {__concat = function(a, b) return "<" .. type(a) .. "|" .. b .. ">" end})
print("a" .. 1 .. wrap .. 2 .. "b")
print(1 .. 2 .. 3 .. 4 .. 5 .. 6 .. 7 .. 8 .. 9 .. 10 .. 11 .. 12 .. 13 .. 14 .. 15 .. 16 .. 17 .. "" .. 18 .. "x" .. 19.25)
