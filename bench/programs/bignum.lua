-- n factorial in a table, four decimal digits an entry, lowest first: its number of
-- digits and the sum of its digits.
local n = tonumber(arg[1])
local limbs, count = {1}, 1
for k = 2, n do
  local carry = 0
  for i = 1, count do
    local v = limbs[i] * k + carry
    limbs[i] = v % 10000
    carry = v // 10000
  end
  while carry > 0 do
    count = count + 1
    limbs[count] = carry % 10000
    carry = carry // 10000
  end
end
local digits, sum, top = 0, 0, 0
for i = 1, count do
  local v = limbs[i]
  if i < count then digits = digits + 4 else top = v end
  while v > 0 do
    sum = sum + v % 10
    v = v // 10
  end
end
while top > 0 do
  digits = digits + 1
  top = top // 10
end
print(digits .. " " .. sum)
