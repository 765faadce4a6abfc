-- Words of a text file counted: the number of words, of different words and how often
-- the commonest one comes.
local counts, w, d, best = {}, 0, 0, 0
for line in io.lines("WORDS.TXT") do
  for word in line:gmatch("%S+") do
    w = w + 1
    local c = (counts[word] or 0) + 1
    if c == 1 then d = d + 1 end
    counts[word] = c
    if c > best then best = c end
  end
end
print(w .. " " .. d .. " " .. best)
