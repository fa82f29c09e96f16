-- Numbers are single-precision floats printed with %g.
print(1 / 3, 2 / 3, 0.1, 0.1 + 0.2)
print(16777216 + 1, 16777217)
print(100000, 1000000, 123456789, 1e8, 1e-5, 1e38 * 10)
print(-0.0, 3.14159265358979)
print(tostring(1 / 0), tostring(-1 / 0))
print(0.1 == 0.1000000001, 8 / 3 * 3, 16777216 + 1 == 16777216, 2 * 0.1 == 0.2)
