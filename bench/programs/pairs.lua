-- Cells written and read back in turn, a thousand of them in a table.
local n = tonumber(arg[1])
local cells = {}
for r = 1, 1000 do cells[r] = 0 end
local s = 0
for i = 0, n - 1 do
  local r = i % 1000 + 1
  cells[r] = i
  s = s + cells[r]
end
print(s)
