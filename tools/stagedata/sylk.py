"""Tables written as a spreadsheet exports SYLK: column names in row 1, the lead row (a short
description of each column) in row 2, the data rows after it. Numbers are written bare, texts
quoted; None or "" leaves the cell out. The files are UTF-8 (marked by the first line)."""


def cell_text(v):
    if isinstance(v, bool):
        return "1" if v else "0"
    if isinstance(v, (int, float)):
        return repr(v) if isinstance(v, float) else str(v)
    if isinstance(v, (list, tuple)):
        v = ",".join(str(i) for i in v)
    return '"' + str(v).replace(";", ";;") + '"'


def write(path, columns, rows):
    """columns: list of (name, lead text); rows: list of dicts by column name."""
    lines = ["UTF8", "ID;PWXL;N;E", "B;Y%d;X%d;D0 0 %d %d" % (len(rows) + 2, len(columns), len(rows) + 1, len(columns) - 1)]
    grid = [[c[0] for c in columns], [c[1] for c in columns]]
    for r in rows:
        unknown = set(r) - {c[0] for c in columns}
        if unknown:
            raise ValueError("%s: unknown columns %s" % (path, sorted(unknown)))
        grid.append([r.get(c[0]) for c in columns])
    for y, row in enumerate(grid):
        given = False
        for x, v in enumerate(row):
            if v is None or v == "" or v == []:
                continue
            head = "C;Y%d;X%d;K" % (y + 1, x + 1) if not given else "C;X%d;K" % (x + 1)
            given = True
            lines.append(head + cell_text(v))
    lines.append("E")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
