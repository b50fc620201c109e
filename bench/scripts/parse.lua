local lines = {}
for i = 0, 49999 do lines[#lines + 1] = i .. "," .. (i * 3) .. "," .. (i % 17) end
local text = table.concat(lines, ";")
local total = 0
for row in text:gmatch("[^;]+") do
  local f = {}
  for field in row:gmatch("[^,]+") do f[#f + 1] = field end
  total = total + tonumber(f[1]) + tonumber(f[2]) - tonumber(f[3])
end
print(string.format("%.0f", total))
