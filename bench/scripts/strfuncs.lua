local total = 0
for i = 1, 100000 do
  local s = "  item" .. (i % 100) .. "  "
  local t = s:match("^%s*(.-)%s*$")
  total = total + #t + t:find("m", 1, true) + t:byte(2)
  local u = t:gsub("item", string.char(65 + i % 26))
  total = total + #u
end
print(string.format("%.0f", total))
