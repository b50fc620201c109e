class Counter:
    def __init__(self):
        self.total = 0

    def add(self, n):
        self.total = self.total + n

    def get(self):
        return self.total


counter = Counter()
for i in range(1, 300001):
    counter.add(i % 7)
print(counter.get())
