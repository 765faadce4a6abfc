-- Statistics of n pseudo-random whole numbers below 100,000: their sum, the sum of their
-- squares, the smallest, the largest and the median.
local n = tonumber(arg[1])
local values = {}
local x = 2026
for i = 1, n do
  x = x * 16807 % 2147483647
  values[i] = x % 100000
end
local sum, sq, lo, hi = 0, 0, 100000, -1
for i = 1, n do
  local v = values[i]
  sum = sum + v
  sq = sq + v * v
  if v < lo then lo = v end
  if v > hi then hi = v end
end
table.sort(values)
local med
if n % 2 == 1 then med = values[(n + 1) // 2] else med = (values[n // 2] + values[n // 2 + 1]) / 2 end
print(sum .. " " .. sq .. " " .. lo .. " " .. hi .. " " .. string.format("%g", med))
