-- Primes up to n by the sieve of Eratosthenes.
local n = tonumber(arg[1])
local composite = {}
for i = 1, n do composite[i] = false end
local i = 2
while i * i <= n do
  if not composite[i] then
    for j = i * i, n, i do composite[j] = true end
  end
  i = i + 1
end
local c = 0
for k = 2, n do if not composite[k] then c = c + 1 end end
print(c)
