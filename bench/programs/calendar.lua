-- Working days of the years y1 to y2: a set of holidays (eleven dates a year) is looked
-- up for every day that is no Saturday or Sunday; each year's count kept in a table.
local y1, y2 = tonumber(arg[1]), tonumber(arg[2])
local fixed = {"01.01", "03.03", "01.05", "06.05", "24.05", "06.09", "22.09", "01.11", "24.12", "25.12", "26.12"}
local holidays = {}
for y = y1, y2 do
  for _, dm in ipairs(fixed) do holidays[dm .. "." .. y] = true end
end
local before = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334}
local function leap(y) return (y % 4 == 0 and y % 100 ~= 0) or y % 400 == 0 end
-- Day 1 is Monday, 1 January of the year 1.
local function days(d, m, y)
  local p = y - 1
  local n = before[m] + d + 365 * p + p // 4 - p // 100 + p // 400
  if m > 2 and leap(y) then n = n + 1 end
  return n
end
local lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}
local counts, total = {}, 0
for y = y1, y2 do
  local n = 0
  local d = days(1, 1, y)
  for m = 1, 12 do
    local length = lengths[m]
    if m == 2 and leap(y) then length = 29 end
    for day = 1, length do
      local wd = d % 7
      if wd > 0 and wd < 6 and not holidays[string.format("%02d.%02d.%d", day, m, y)] then n = n + 1 end
      d = d + 1
    end
  end
  counts[y - y1 + 1] = n
  total = total + n
end
print(total .. " " .. counts[1] .. " " .. counts[y2 - y1 + 1])
