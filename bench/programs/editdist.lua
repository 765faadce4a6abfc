-- The edit distance of two pseudo-random texts of n letters from 'abcd', a row of
-- distances at a time.
local n = tonumber(arg[1])
local a, b = {}, {}
local x = 7
local letters = "abcd"
for i = 1, n do
  x = x * 16807 % 2147483647
  a[i] = letters:sub(x % 4 + 1, x % 4 + 1)
  x = x * 16807 % 2147483647
  b[i] = letters:sub(x % 4 + 1, x % 4 + 1)
end
local prev, cur = {}, {}
for j = 0, n do prev[j] = j end
for i = 1, n do
  local ai = a[i]
  local diag = prev[0]
  local left = i
  cur[0] = i
  for j = 1, n do
    local up = prev[j]
    local best = diag + (b[j] == ai and 0 or 1)
    if up + 1 < best then best = up + 1 end
    if left + 1 < best then best = left + 1 end
    cur[j] = best
    diag = up
    left = best
  end
  prev, cur = cur, prev
end
print(prev[n])
