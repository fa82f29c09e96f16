-- Pattern and replacement errors carry the caller's position.
local cases = {
  {"abc", "%"}, {"abc", "[a"}, {"abc", "[^"}, {"abc", "%f"}, {"abc", "%fa"}, {"abc", "%b"}, {"abc", "%ba"},
  {"abc", "(a"}, {"abc", "a)"}, {"abc", "%1"}, {"abc", "(a)%2"},
  {"abc", string.rep("()", 33)},
}
for _, case in ipairs(cases) do
  print(case[2], pcall(string.find, case[1], case[2]))
end
print(pcall(function() return string.find("abc", "(a") end))
print(pcall(function() return string.gsub("abc", "b", "%1") end))
print(pcall(function() return string.gsub("abc", "(b)", "%2") end))
print(pcall(function() return string.gsub("abc", "b", "%0") end))
print(string.gsub("abc", "b", "x%"))
print(pcall(string.gsub, "abc", "b", {}))
print(pcall(string.gsub, "abc", "b"))
print(pcall(string.rep, "x"))
-- Deeply nested patterns stop with an error instead of exhausting the C stack.
print(pcall(string.find, string.rep("a", 300), string.rep("a?", 300)))
print(pcall(string.find, string.rep("a", 5000), string.rep("(", 30) .. "a" .. string.rep(")", 30)))
print(string.find(string.rep("a", 5000) .. "b", "a*b"))
