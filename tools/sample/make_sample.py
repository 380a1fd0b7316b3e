#!/usr/bin/python3
"""Writes the fictional sample score sheet records/data/candidates.csv.

Every person in it is made up: the names are drawn from common surnames and given-name
characters, the ID-card numbers are built from real Zhejiang county codes, made-up birth dates
and sequence numbers (with a correct check character), and the scores are random.

The file is what Excel writes for "CSV UTF-8 (逗号分隔)": UTF-8 with a byte-order mark, CRLF
line ends, a header row 身份证号,准考证号,姓名,成绩, then one row per candidate. The rows come
in blocks, one per subject; each block runs from the highest score down, equal scores (the
absent candidates' "0" included) in ascending ticket order.

Python 3 standard library only, fixed seed: running it again reproduces the file byte for byte.
The counts below are checked by tests/sampledata/tst_sampledata.cpp; change both together.

Usage: python3 tools/sample/make_sample.py [OUTPUT.csv]
"""

import collections
import datetime
import pathlib
import random
import sys

SEED = 20220717

ROWS = 1723

# ---- 身份证号 --------------------------------------------------------------------------------

# County-level address codes of Zhejiang (GB/T 2260).
ADDRESS_CODES = [
    "330102", "330106", "330109", "330110", "330122", "330127", "330182",  # 杭州
    "330203", "330212", "330225", "330226", "330281", "330282",  # 宁波
    "330302", "330324", "330381", "330382",  # 温州
    "330421", "330481", "330483",  # 嘉兴
    "330521", "330522", "330523",  # 湖州
    "330602", "330681", "330683",  # 绍兴
    "330702", "330782", "330783", "330784",  # 金华
    "330881",  # 衢州
    "331002", "331081", "331082",  # 台州
    "331102", "331121",  # 丽水
]

# Teacher applicants in 2022: born 1985-2000, most of them recent graduates.
BIRTH_YEARS = list(range(1985, 2001))
BIRTH_YEAR_WEIGHTS = [1, 1, 2, 2, 3, 3, 4, 5, 6, 8, 10, 12, 13, 12, 10, 6]

ID_WEIGHTS = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
ID_CHECKS = "10X98765432"
X_COUNT = 154  # the other 1569 end in a digit


def check_character(first17):
    return ID_CHECKS[sum(int(d) * w for d, w in zip(first17, ID_WEIGHTS)) % 11]


# ---- 准考证号 --------------------------------------------------------------------------------

TICKET_PREFIX = "2022117"
ROOMS = 58  # groups 01..57 hold 30 candidates each, group 58 the last 13
ROOM_SIZE = 30

# ---- 姓名 ------------------------------------------------------------------------------------

NAME_LENGTH_COUNTS = {2: 369, 3: 1352, 4: 2}

# Common surnames, the Zhejiang ones first and most often.
SURNAMES_FREQUENT = "王陈张李吴徐周金杨朱沈叶林黄胡"
SURNAMES_COMMON = "方何钱应楼俞孙蒋郑赵刘潘毛施章姚邵汪陆丁童冯许程傅余戴邱江翁严洪卢袁"
SURNAMES_OCCASIONAL = "夏顾谢范马柳郭屠虞葛单包裘鲍宋孔韩高罗唐盛项邬茅鲁蔡曹任董吕魏苏"
COMPOUND_SURNAMES = ["欧阳", "司马", "诸葛"]

GIVEN_FEMALE = "婷静敏燕丽娟芳霞琳颖洁雪倩晶莹璐瑶怡欣悦琪萍蕾薇菲露媛婕妍慧雯丹红梅玲兰月诗梦蓉萱茜岚蕊彤舒涵韵楠艳晴芸秀凤青珊娜琴"
GIVEN_MALE = "伟强磊军勇杰涛斌超明刚平辉鹏华飞鑫波宇浩凯健俊帆旭宁龙林阳峰锋亮昊博文彬毅翔轩哲睿航远海东成志建国立新豪康凡振泽威栋诚"
GIVEN_NEUTRAL = "晓佳子思一嘉逸可安天永春秋雅佩晗昕宏学德家益清君昱彦"

# Name characters outside GB 2312 but inside GBK, each used in exactly one name.
GBK_ONLY_FEMALE = "玥珺琤瑄祎晞"
GBK_ONLY_MALE = "堃喆昇赟璟旻燊"
GBK_ONLY_LENGTHS = [2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3]  # 3 two-character, 10 three-character

MAX_SAME_NAME = 3

FEMALE_SHARE = 0.68

# ---- 成绩 ------------------------------------------------------------------------------------

ZERO_COUNT = 575  # absent or disqualified candidates
DECIMAL_COUNT = 1028  # "78.5"; never ".0"
WHOLE_COUNT = 120  # "78"

# One block per subject, in the order the sheet lists them: (subject, candidates, mean, spread)
# where mean and spread are in tenths of a point.
BLOCKS = [
    ("小学语文", 262, 655, 95),
    ("小学数学", 238, 640, 110),
    ("小学英语", 121, 680, 90),
    ("小学科学", 64, 600, 105),
    ("初中语文", 187, 660, 85),
    ("初中数学", 176, 610, 125),
    ("初中英语", 142, 700, 80),
    ("初中科学", 133, 590, 120),
    ("初中历史与社会", 88, 645, 90),
    ("小学体育", 97, 620, 100),
    ("小学音乐", 81, 670, 85),
    ("小学美术", 76, 660, 90),
    ("幼儿教育", 58, 690, 80),
]

HEADER = "身份证号,准考证号,姓名,成绩"


def all_in(text, codec):
    try:
        text.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


def check_pools():
    pools = (SURNAMES_FREQUENT + SURNAMES_COMMON + SURNAMES_OCCASIONAL + "".join(COMPOUND_SURNAMES)
             + GIVEN_FEMALE + GIVEN_MALE + GIVEN_NEUTRAL)
    for c in pools:
        assert "\u4e00" <= c <= "\u9fff" and all_in(c, "gb2312"), c
    gbk_only = GBK_ONLY_FEMALE + GBK_ONLY_MALE
    assert len(set(gbk_only)) == len(gbk_only) == len(GBK_ONLY_LENGTHS) == 13
    for c in gbk_only:
        assert "\u4e00" <= c <= "\u9fff" and not all_in(c, "gb2312") and all_in(c, "gbk"), c
    assert sum(size for _, size, _, _ in BLOCKS) == ROWS
    assert 5 <= len(BLOCKS) <= 20
    assert ZERO_COUNT + DECIMAL_COUNT + WHOLE_COUNT == ROWS
    assert sum(NAME_LENGTH_COUNTS.values()) == ROWS
    assert (ROOMS - 1) * ROOM_SIZE < ROWS <= ROOMS * ROOM_SIZE


class Generator:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.surnames = list(SURNAMES_FREQUENT + SURNAMES_COMMON + SURNAMES_OCCASIONAL)
        self.surname_weights = ([8] * len(SURNAMES_FREQUENT) + [3] * len(SURNAMES_COMMON)
                                + [1] * len(SURNAMES_OCCASIONAL))
        self.names = collections.Counter()
        self.ids = set()

    # -- names --

    def surname(self):
        return self.rng.choices(self.surnames, self.surname_weights)[0]

    def given_char(self, female, first):
        pool = GIVEN_FEMALE if female else GIVEN_MALE
        if first:
            pool += GIVEN_NEUTRAL
        return self.rng.choice(pool)

    def draw_name(self, length, female, gbk_char=None):
        while True:
            if length == 4:
                family = self.rng.choice(COMPOUND_SURNAMES)
            else:
                family = self.surname()
            # A one-character given name never takes a neutral character such as 子 or 学.
            count = length - len(family)
            given = [self.given_char(female, first=(k == 0 and count == 2)) for k in range(count)]
            if gbk_char is not None:
                given[self.rng.randrange(len(given))] = gbk_char
            if family[-1] in given or (len(given) == 2 and given[0] == given[1]):
                continue
            name = family + "".join(given)
            if self.names[name] < MAX_SAME_NAME:
                self.names[name] += 1
                return name

    # -- ID-card numbers --

    def birth_date(self):
        year = self.rng.choices(BIRTH_YEARS, BIRTH_YEAR_WEIGHTS)[0]
        first = datetime.date(year, 1, 1).toordinal()
        last = datetime.date(year, 12, 31).toordinal()
        return datetime.date.fromordinal(self.rng.randint(first, last))

    def draw_id(self, female, ends_in_x):
        while True:
            prefix = self.rng.choice(ADDRESS_CODES) + self.birth_date().strftime("%Y%m%d")
            # The last sequence digit is odd for men, even for women.
            for _ in range(40):
                first_digits = self.rng.randrange(0, 100)
                sequence = first_digits * 10 + self.rng.randrange(0 if female else 1, 10, 2)
                if sequence == 0:
                    continue
                first17 = prefix + "%03d" % sequence
                check = check_character(first17)
                if (check == "X") == ends_in_x and first17 + check not in self.ids:
                    self.ids.add(first17 + check)
                    return first17 + check


def make_rows(seed=SEED):
    check_pools()
    gen = Generator(seed)
    rng = gen.rng

    # Candidates in ticket order, as the registration list gives them.
    tickets = ["%s%02d%02d" % (TICKET_PREFIX, n // ROOM_SIZE + 1, n % ROOM_SIZE + 1)
               for n in range(ROWS)]
    females = [rng.random() < FEMALE_SHARE for _ in range(ROWS)]

    lengths = [length for length, count in NAME_LENGTH_COUNTS.items() for _ in range(count)]
    rng.shuffle(lengths)
    gbk_chars = {}
    for length, count in collections.Counter(GBK_ONLY_LENGTHS).items():
        free = [i for i in range(ROWS) if lengths[i] == length and i not in gbk_chars]
        positions = rng.sample(free, count)
        gbk_chars.update((i, None) for i in positions)
    female_chars = list(GBK_ONLY_FEMALE)
    male_chars = list(GBK_ONLY_MALE)
    for i in sorted(gbk_chars):
        # Give each character to a candidate of the gender the character suits.
        if female_chars and (females[i] or not male_chars):
            gbk_chars[i] = female_chars.pop(0)
            females[i] = True
        else:
            gbk_chars[i] = male_chars.pop(0)
            females[i] = False

    names = [gen.draw_name(lengths[i], females[i], gbk_chars.get(i)) for i in range(ROWS)]

    # Make sure some name is shared by three candidates, as common names are in a real sheet.
    if max(gen.names.values()) < MAX_SAME_NAME:
        twice = next(n for n in names if gen.names[n] == 2 and len(n) == 2 and all_in(n, "gb2312"))
        female = females[names.index(twice)]
        i = next(i for i in range(ROWS) if len(names[i]) == 2 and i not in gbk_chars
                 and females[i] == female and gen.names[names[i]] == 1)
        gen.names[names[i]] -= 1
        names[i] = twice
        gen.names[twice] += 1

    x_rows = set(rng.sample(range(ROWS), X_COUNT))
    ids = [gen.draw_id(females[i], i in x_rows) for i in range(ROWS)]

    # Subjects: every candidate sits one, so each block is a scattered set of tickets.
    order = list(range(ROWS))
    rng.shuffle(order)
    forms = ["zero"] * ZERO_COUNT + ["decimal"] * DECIMAL_COUNT + ["whole"] * WHOLE_COUNT
    rng.shuffle(forms)

    table = []
    start = 0
    for _subject, size, mean, spread in BLOCKS:
        block = []
        for i in order[start:start + size]:
            form = forms[i]
            if form == "zero":
                tenths, text = 0, "0"
            else:
                while True:
                    tenths = round(rng.gauss(mean, spread))
                    if form == "whole":
                        tenths = tenths // 10 * 10
                    if 250 <= tenths <= 965 and (form == "whole") == (tenths % 10 == 0):
                        break
                text = "%d" % (tenths // 10) if form == "whole" else "%d.%d" % divmod(tenths, 10)
            block.append((tenths, tickets[i], ids[i], names[i], text))
        block.sort(key=lambda r: (-r[0], r[1]))
        table.extend(block)
        start += size
    return table


def minimal_blocks(table):
    blocks = 1
    for before, after in zip(table, table[1:]):
        if (-after[0], after[1]) < (-before[0], before[1]):
            blocks += 1
    return blocks


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    default = root / "records" / "data" / "candidates.csv"
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    table = make_rows()
    assert len(table) == ROWS
    assert minimal_blocks(table) == len(BLOCKS)
    assert max(collections.Counter(r[3] for r in table).values()) == MAX_SAME_NAME
    lines = [HEADER] + [",".join((r[2], r[1], r[3], r[4])) for r in table]
    data = "\ufeff" + "".join(line + "\r\n" for line in lines)
    out.write_bytes(data.encode("utf-8"))
    print("wrote %d rows to %s" % (len(table), out))


if __name__ == "__main__":
    main()
