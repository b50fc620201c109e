total = 0
for i in range(1, 100001):
    s = "  item" + str(i % 100) + "  "
    t = s.strip()
    total = total + len(t) + t.find("m") + 1 + ord(t[1])
    u = t.replace("item", chr(65 + i % 26))
    total = total + len(u)
print(total)
