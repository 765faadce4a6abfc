-- A binary heap of numbers in a table: pseudo-random numbers pushed one by one, then
-- taken off smallest first.
local n = tonumber(arg[1])
local heap, size = {}, 0
local x = 42
while size < n do
  x = x * 16807 % 2147483647
  size = size + 1
  local k = size
  while k > 1 do
    local p = k // 2
    local v = heap[p]
    if v > x then heap[k] = v; k = p else break end
  end
  heap[k] = x
end
local m, bad, s, prev = 0, 0, 0, 0
while size > 0 do
  local t = heap[1]
  local last = heap[size]
  heap[size] = nil
  size = size - 1
  local k = 1
  while true do
    local c = 2 * k
    if c > size then break end
    local v = heap[c]
    if c + 1 <= size then
      local w = heap[c + 1]
      if w < v then c = c + 1; v = w end
    end
    if v < last then heap[k] = v; k = c else break end
  end
  if size > 0 then heap[k] = last end
  m = m + 1
  if t < prev then bad = bad + 1 end
  prev = t
  if m % 1000 == 0 then s = s + t end
end
print(s .. " " .. bad)
