lines = [str(i) + "," + str(i * 3) + "," + str(i % 17) for i in range(50000)]
text = ";".join(lines)
total = 0
for row in text.split(";"):
    f = row.split(",")
    total = total + int(f[0]) + int(f[1]) - int(f[2])
print(total)
