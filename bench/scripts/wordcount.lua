local words = {}
for w in ("the quick brown fox jumps over the lazy dog and the cat"):gmatch("%S+") do words[#words + 1] = w end
local nw = #words
local h, count = {}, 0
for i = 0, 299999 do
  local w = words[i % nw + 1] .. (i % 50)
  local v = h[w]
  if v == nil then count = count + 1; v = 0 end
  h[w] = v + 1
end
local total = 0
for k, v in pairs(h) do total = total + v * #k end
print(count .. " " .. string.format("%.0f", total))
