-- The product of two n x n matrices of small whole numbers.
local n = tonumber(arg[1])
local a, b, c = {}, {}, {}
for i = 1, n do
  a[i], b[i], c[i] = {}, {}, {}
  for j = 1, n do
    a[i][j] = (i * j) % 7 + 1
    b[i][j] = (i + 2 * j) % 5 + 1
  end
end
local total, trace = 0, 0
for i = 1, n do
  local ai, ci = a[i], c[i]
  for j = 1, n do
    local s = 0
    for k = 1, n do s = s + ai[k] * b[k][j] end
    ci[j] = s
    total = total + s
    if i == j then trace = trace + s end
  end
end
print(total .. " " .. trace)
