-- A CSV file of order lines (number;item;quantity;price): the number of lines, the
-- quantities and the value of the orders in cents.
local l, tq, tv = 0, 0, 0
for line in io.lines("ORDERS.CSV") do
  local _, _, q, price = line:match("^([^;]*);([^;]*);([^;]*);([^;\r]*)")
  q = tonumber(q)
  l = l + 1
  tq = tq + q
  tv = tv + q * math.floor(tonumber(price) * 100 + 0.5)
end
print(l .. " " .. tq .. " " .. tv)
