local function product(n)
  local a, b, c = {}, {}, {}
  for i = 0, n - 1 do
    a[i], b[i], c[i] = {}, {}, {}
    for j = 0, n - 1 do
      a[i][j] = (i + j) % 7
      b[i][j] = (i * j) % 5
    end
  end
  for i = 0, n - 1 do
    for j = 0, n - 1 do
      local s = 0
      for k = 0, n - 1 do s = s + a[i][k] * b[k][j] end
      c[i][j] = s
    end
  end
  local sum = 0
  for i = 0, n - 1 do sum = sum + c[i][i] + c[i][n - 1 - i] end
  return sum
end
print(string.format("%.0f", product(90)))
