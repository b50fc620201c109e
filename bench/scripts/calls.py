def score(n):
    s = 0
    j = 0
    while j < 20:
        if (n + j) % 3 == 0:
            s = s + j
        else:
            s = s - 1
        j = j + 1
    return s


total = 0
for i in range(1, 60001):
    total = total + score(i)
print(total)
