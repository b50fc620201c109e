words = "the quick brown fox jumps over the lazy dog and the cat".split(" ")
nw = len(words)
h = {}
for i in range(300000):
    w = words[i % nw] + str(i % 50)
    h[w] = h.get(w, 0) + 1
total = 0
for k in h:
    total = total + h[k] * len(k)
print(str(len(h)) + " " + str(total))
