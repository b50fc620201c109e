local function score(n)
  local s = 0
  local j = 0
  while j < 20 do
    if (n + j) % 3 == 0 then s = s + j else s = s - 1 end
    j = j + 1
  end
  return s
end
local total = 0
for i = 1, 60000 do total = total + score(i) end
print(string.format("%.0f", total))
