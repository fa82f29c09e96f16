-- Numbers past what an integer argument or key can hold: clamped or refused, never undefined.
print(pcall(tonumber, "10", 1e10))
print(pcall(tonumber, "10", -1e10))
print(pcall(error, "x", -1e30))
print(pcall(error, "x", 1e30))
print(ipairs({1}, 1e10))
print(ipairs({1}, -1e10))
print(ipairs({1}, 0/0))
print(ipairs({1}, 0))
local t = {}
t[-2147483648] = "min"
t[-2147483520] = "near"
print(t[-2147483648], t[-2147483520], rawget(t, -2147483648), t[-2147483648 + 128])
print(string.sub("hello", -1e30, 1e30), string.sub("hello", 0/0, 2), string.byte("abc", 1e30))
print(string.len(string.rep("", 2147483647)), string.len(string.rep("ab", -1e30)), string.len(string.rep("ab", 0/0)))
print(pcall(string.char, 1e30))
collectgarbage(1e30)
collectgarbage(-1e30)
collectgarbage()
