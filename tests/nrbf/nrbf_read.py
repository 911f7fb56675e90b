#!/usr/bin/env python3
"""Independent [MS-NRBF] reader used to cross-check the C++ writer.

Usage: nrbf_read.py FILE  -> prints the graph as JSON on stdout, in the
shape of the C++ JSON view: the root object led by "type", members in
order, system generic lists as the array of their first _size entries,
arrays as flat element lists, objects met again as {"$ref": id}.
Exits 1 with a message on stderr when the stream is malformed.
Standard library only.
"""
import json
import struct
import sys

PRIM = {
    1: ("Boolean", 1), 2: ("Byte", 1), 3: ("Char", None), 5: ("Decimal", None),
    6: ("Double", 8), 7: ("Int16", 2), 8: ("Int32", 4), 9: ("Int64", 8),
    10: ("SByte", 1), 11: ("Single", 4), 12: ("TimeSpan", 8), 13: ("DateTime", 8),
    14: ("UInt16", 2), 15: ("UInt32", 4), 16: ("UInt64", 8),
}
FMT = {"Int16": "<h", "Int32": "<i", "Int64": "<q", "UInt16": "<H", "UInt32": "<I",
       "UInt64": "<Q", "Double": "<d", "Single": "<f", "TimeSpan": "<q", "DateTime": "<Q"}


class Bad(Exception):
    pass


class Ref:
    def __init__(self, oid):
        self.oid = oid


class Obj:
    def __init__(self, oid, cls, names):
        self.oid, self.cls, self.names, self.values = oid, cls, names, []


class Arr:
    def __init__(self, oid):
        self.oid, self.items = oid, []


class Prim:
    """A primitive with its declared kind (Single needs float32 printing)."""
    def __init__(self, kind, value):
        self.kind, self.value = kind, value


class Stream:
    def __init__(self, data):
        self.d, self.p = data, 0
        self.objects = {}     # id -> Obj / Arr / str
        self.meta = {}        # id -> (class name, names, types)

    def take(self, n):
        if n < 0 or self.p + n > len(self.d):
            raise Bad("truncated at %d" % self.p)
        b = self.d[self.p:self.p + n]
        self.p += n
        return b

    def byte(self):
        return self.take(1)[0]

    def int32(self):
        return struct.unpack("<i", self.take(4))[0]

    def string(self):
        n, shift = 0, 0
        for i in range(5):
            b = self.byte()
            n |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80:
                return self.take(n).decode("utf-8", "replace")
        raise Bad("bad string length")

    def prim(self, code):
        if code not in PRIM:
            raise Bad("bad primitive type %d" % code)
        kind, size = PRIM[code]
        if kind == "Boolean":
            return Prim(kind, self.byte() != 0)
        if kind == "Byte":
            return Prim(kind, self.byte())
        if kind == "SByte":
            return Prim(kind, struct.unpack("<b", self.take(1))[0])
        if kind == "Char":
            first = self.d[self.p] if self.p < len(self.d) else 0
            n = 1 if first < 0x80 else 2 if first < 0xE0 else 3 if first < 0xF0 else 4
            return Prim(kind, self.take(n).decode("utf-8", "surrogatepass"))
        if kind == "Decimal":
            return Prim(kind, self.string())
        return Prim(kind, struct.unpack(FMT[kind], self.take(size))[0])

    def type_info(self, kinds):
        extra = []
        for k in kinds:
            if k in (0, 7):
                extra.append(self.byte())
            elif k == 3:
                extra.append(self.string())
            elif k == 4:
                extra.append((self.string(), self.int32()))
            elif k in (1, 2, 5, 6):
                extra.append(None)
            else:
                raise Bad("bad binary type %d" % k)
        return extra

    def register(self, oid, node):
        if oid in self.objects:
            raise Bad("duplicate id %d" % oid)
        self.objects[oid] = node

    def class_record(self, rt):
        if rt == 1:
            oid, mid = self.int32(), self.int32()
            if mid not in self.meta:
                raise Bad("unknown metadata %d" % mid)
            cls, names, kinds, extra = self.meta[mid]
        else:
            oid, cls = self.int32(), self.string()
            count = self.int32()
            if count < 0 or count > len(self.d):
                raise Bad("bad member count")
            names = [self.string() for _ in range(count)]
            if rt in (4, 5):
                kinds = list(self.take(count))
                extra = self.type_info(kinds)
            else:
                kinds, extra = [2] * count, [None] * count
            if rt in (3, 5):
                self.int32()  # library id
        self.meta[oid] = (cls, names, kinds, extra)
        obj = Obj(oid, cls, names)
        self.register(oid, obj)
        for k, e in zip(kinds, extra):
            obj.values.append(self.prim(e) if k == 0 else self.value(False)[0])
        return obj

    def array_record(self, rt):
        oid = self.int32()
        if rt == 7:
            shape, rank = self.byte(), self.int32()
            if not 1 <= rank <= 32 or shape > 5:
                raise Bad("bad array")
            lengths = [self.int32() for _ in range(rank)]
            if shape in (3, 4, 5):
                for _ in range(rank):
                    self.int32()
            kind = self.byte()
            extra = self.type_info([kind])[0]
        else:
            lengths = [self.int32()]
            kind, extra = {15: (0, None), 16: (2, None), 17: (1, None)}[rt]
            if rt == 15:
                extra = self.byte()
        total = 1
        for n in lengths:
            if n < 0:
                raise Bad("negative length")
            total *= n
        if kind == 0 and total > len(self.d):
            raise Bad("array longer than the stream")
        arr = Arr(oid)
        self.register(oid, arr)
        if kind == 0:
            arr.items = [self.prim(extra) for _ in range(total)]
            return arr
        while len(arr.items) < total:
            v, nulls = self.value(True)
            if nulls:
                if len(arr.items) + nulls > total:
                    raise Bad("null run overruns")
                arr.items.extend([None] * nulls)
            else:
                arr.items.append(v)
        return arr

    def value(self, in_array):
        while True:
            rt = self.byte()
            if rt == 12:
                self.int32()
                self.string()
                continue
            if rt in (1, 2, 3, 4, 5):
                return self.class_record(rt), 0
            if rt in (7, 15, 16, 17):
                return self.array_record(rt), 0
            if rt == 6:
                oid = self.int32()
                s = self.string()
                self.register(oid, s)
                return s, 0
            if rt == 8:
                return self.prim(self.byte()), 0
            if rt == 9:
                return Ref(self.int32()), 0
            if rt == 10:
                return None, 0
            if rt in (13, 14) and in_array:
                n = self.byte() if rt == 13 else self.int32()
                if n <= 0:
                    raise Bad("bad null run")
                return None, n
            raise Bad("unexpected record %d at %d" % (rt, self.p - 1))

    def read(self):
        if self.byte() != 0:
            raise Bad("no header")
        root = self.int32()
        self.int32()
        if (self.int32(), self.int32()) != (1, 0):
            raise Bad("bad version")
        while True:
            rt = self.byte()
            if rt == 11:
                break
            if rt == 12:
                self.int32()
                self.string()
            elif rt in (1, 2, 3, 4, 5):
                self.class_record(rt)
            elif rt in (7, 15, 16, 17):
                self.array_record(rt)
            elif rt == 6:
                oid = self.int32()
                self.register(oid, self.string())
            else:
                raise Bad("unexpected record %d" % rt)
        if root not in self.objects:
            raise Bad("no root")
        return self.objects[root]


def single_text(x):
    packed = struct.pack("<f", x)
    for digits in (7, 9):
        s = "%.*g" % (digits, x)
        if struct.pack("<f", float(s)) == packed:
            break
    return s


class Dump:
    def __init__(self, objects):
        self.objects, self.seen = objects, set()

    def resolve(self, v):
        if isinstance(v, Ref):
            if v.oid not in self.objects:
                raise Bad("dangling reference %d" % v.oid)
            return self.objects[v.oid]
        return v

    def out(self, v, root=False):
        v = self.resolve(v)
        if v is None or isinstance(v, str):
            return json.dumps(v, ensure_ascii=False)
        if isinstance(v, Prim):
            x = v.value
            if v.kind == "Boolean":
                return "true" if x else "false"
            if v.kind in ("Char", "Decimal"):
                return json.dumps(x, ensure_ascii=False)
            if v.kind == "DateTime":
                return '{"ticks":%d,"kind":%d}' % (x & 0x3FFFFFFFFFFFFFFF, x >> 62)
            if v.kind in ("Single", "Double"):
                if x != x:
                    return '"NaN"'
                if x in (float("inf"), float("-inf")):
                    return '"Infinity"' if x > 0 else '"-Infinity"'
                return single_text(x) if v.kind == "Single" else repr(x)
            return str(x)
        if id(v) in self.seen:
            return '{"$ref":%d}' % v.oid
        self.seen.add(id(v))
        if isinstance(v, Arr):
            return "[" + ",".join(self.out(e) for e in v.items) + "]"
        if v.cls.startswith("System.Collections.Generic.List`1") and "_items" in v.names and "_size" in v.names:
            items = self.resolve(v.values[v.names.index("_items")])
            size = v.values[v.names.index("_size")]
            if isinstance(items, Arr) and isinstance(size, Prim) and 0 <= size.value <= len(items.items):
                return "[" + ",".join(self.out(e) for e in items.items[:size.value]) + "]"
        parts = ['"type":' + json.dumps(v.cls, ensure_ascii=False)] if root else []
        for n, x in zip(v.names, v.values):
            parts.append(json.dumps(n, ensure_ascii=False) + ":" + self.out(x))
        return "{" + ",".join(parts) + "}"


def main():
    if len(sys.argv) != 2:
        print("usage: nrbf_read.py FILE", file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        s = Stream(data)
        root = s.read()
        sys.stdout.write(Dump(s.objects).out(root, root=True) + "\n")
    except (Bad, struct.error, RecursionError) as e:
        print("malformed stream: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
