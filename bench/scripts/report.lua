grand = 0
rows = 0

-- Numbers as the script's texts show them: a whole number without ".0".
local function text(x)
  if x == math.floor(x) then return string.format("%d", x) end
  return tostring(x)
end

local function format_row(name, qty, kind)
  -- the price by kind
  local price
  if kind == "A" then
    price = 2.5
  elseif kind == "B" then
    price = 1.25
  else
    price = 0
  end

  return name .. ": " .. text(qty) .. " x " .. text(price) .. " = " .. text(qty * price)
end

local function tally(n)
  grand = grand + n
  rows = rows + 1
end

for i = 1, 40000 do
  -- one record
  local name = "item" .. (i % 97)
  local qty = i % 13
  local kind = "B"
  if i % 3 == 0 then kind = "A" end

  local row = format_row(name, qty, kind)
  tally(#row)
end
print(string.format("%d %d", grand, rows))
