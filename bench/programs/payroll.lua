-- A month's payroll of n employees: the gross pay, a tenth of what passes 1,000.00 as
-- tax and the net pay, written out as a report; the totals in cents.
local n = tonumber(arg[1])
local rows = {}
local x = 99
for i = 1, n do
  x = x * 16807 % 2147483647
  local hours = 100 + x % 101
  x = x * 16807 % 2147483647
  local rate = 1000 + x % 2001
  local gross = hours * rate
  local tax = gross > 100000 and (gross - 100000) // 10 or 0
  rows[i] = {string.format("E%05d", i), hours, rate, gross, tax, gross - tax}
end
local tg, tt, tn = 0, 0, 0
for i = 1, n do
  local r = rows[i]
  tg, tt, tn = tg + r[4], tt + r[5], tn + r[6]
end
local out = io.open("PAYROLL.TXT", "w")
for i = 1, n do out:write(table.concat(rows[i], ";"), "\r\n") end
out:close()
print(tg .. " " .. tt .. " " .. tn)
