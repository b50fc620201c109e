grand = 0
rows = 0


def text(x):
    # Numbers as the script's texts show them: a whole number without ".0".
    return str(int(x)) if x == int(x) else repr(x)


def format_row(name, qty, kind):
    # the price by kind
    if kind == "A":
        price = 2.5
    elif kind == "B":
        price = 1.25
    else:
        price = 0

    return name + ": " + text(qty) + " x " + text(price) + " = " + text(qty * price)


def tally(n):
    global grand, rows
    grand = grand + n
    rows = rows + 1


for i in range(1, 40001):
    # one record
    name = "item" + str(i % 97)
    qty = i % 13
    kind = "B"
    if i % 3 == 0:
        kind = "A"

    row = format_row(name, qty, kind)
    tally(len(row))
print(str(grand) + " " + str(rows))
