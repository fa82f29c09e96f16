-- oracle
-- Constructors, indexing, next order over small tables, raw access.
local t = {1, 2, 3, x = "a", ["y z"] = "b", [10] = "ten"; 4}
print(t[1], t[2], t[3], t[4], t.x, t["y z"], t[10], t[5])
local n = 0
for k, v in pairs(t) do n = n + 1 end
print(n)
local line
local arr = {}
for i = 1, 10 do arr[i] = i * i end
line = ""
for k, v in pairs(arr) do line = line .. k .. "=" .. v .. " " end
print(line)
local function three() return 1, 2, 3 end
local c = {three(), three()}
print(c[1], c[2], c[3], c[4], c[5])
local d = {three(), (three())}
print(d[1], d[2], d[3])
t = {}
t[1.0] = "one"
print(t[1], rawget(t, 1), rawequal(t, t), rawequal(t, {}))
rawset(t, "k", "v")
print(t.k, next({}), type(next({5})))
local big = {}
for i = 1, 100 do big[i] = i end
for i = 1, 100, 2 do big[i] = nil end
local sum = 0
for k, v in pairs(big) do sum = sum + v end
print(sum)
local u = {unpack({1, 2, 3})}
print(u[1], u[2], u[3], unpack({}))
