local Counter = { total = 0 }
function Counter:add(n) self.total = self.total + n end
function Counter:get() return self.total end
for i = 1, 300000 do Counter:add(i % 7) end
print(string.format("%.0f", Counter:get()))
