"""The program's character set for the texts the kit writes.

The texts are Latin-1, but the program keeps some codes for its own glyphs: the superscript
digits (214..223), the degree and time marks (248..253) and the plus-minus sign (241); and
its DOS-to-ISO character map reads code 225 as the sharp s; code 255 is the bitmap font's dot. A letter whose Latin-1 code is
one of these is written with its code of the DOS character set (code page 437), which the
text output maps back to the letter, or, where that set has none, as the plain letters.
"""

import unicodedata

# Letters whose Latin-1 code the program uses otherwise, and what is written instead.
_REPLACED = {
    "á": b"\xa0", "ñ": b"\xa4", "Ö": b"\x99", "Ü": b"\x9a", "ù": b"\x97", "ú": b"\xa3", "û": b"\x96",
    "ü": b"\x81", "ß": b"ss", "×": b"x", "Ø": b"O", "Ù": b"U", "Ú": b"U", "Û": b"U", "Ý": b"Y",
    "Þ": b"Th", "ø": b"o", "ý": b"y", "ÿ": b"\x98",
}


# Typographic marks that have a plain form in ASCII.
_PLAIN = {
    "\u2018": "'", "\u2019": "'", "\u201a": "'", "\u201b": "'", "\u02bc": "'", "\u02bb": "'",
    "\u2032": "'", "\u02b9": "'", "\u201c": '"', "\u201d": '"', "\u201e": '"', "\u201f": '"',
    "\u2033": '"', "\u2010": "-", "\u2011": "-", "\u2012": "-", "\u2013": "-", "\u2014": "-",
    "\u2015": "-", "\u2212": "-", "\u2026": "...", "\u2022": "*", "\u00a0": " ", "\u2009": " ",
    "\u200a": " ", "\u2002": " ", "\u2003": " ", "\u202f": " ", "\u200b": "", "\ufeff": "",
    "\ufffd": "", "\u0152": "OE", "\u0153": "oe", "\u0132": "IJ", "\u0133": "ij",
    "\u0110": "D", "\u0111": "d", "\u0141": "L", "\u0142": "l", "\u0131": "i", "\u0127": "h",
    "\u0126": "H", "\u0167": "t", "\u0166": "T", "\u014b": "ng", "\u014a": "NG",
}


# Cyrillic letters in their common Latin transliteration (small forms; capitals are derived).
_CYRILLIC = dict(zip(
    "абвгдеёжзийклмнопрстуфхцчшщъыьэюяіїєґў",
    ["a", "b", "v", "g", "d", "e", "e", "zh", "z", "i", "i", "k", "l", "m", "n", "o", "p", "r",
     "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya", "i", "i",
     "ye", "g", "u"]))
# Greek letters whose name does not start with their Latin sound alone.
_GREEK_DIGRAPHS = {"THETA": "th", "PHI": "ph", "CHI": "ch", "PSI": "ps"}


def _closest_letters(ch):
    """The nearest plain letters for a character outside Latin-1: its typographic plain form,
    else the letters left when its accents are taken off, else the base letter that its
    Unicode name gives (LATIN SMALL LETTER L WITH STROKE is l; GREEK CAPITAL LETTER OMEGA is
    O), else nothing. Never '?': a '?' would read as part of the name."""
    if ch in _PLAIN:
        return _PLAIN[ch]
    base = "".join(c for c in unicodedata.normalize("NFKD", ch) if not unicodedata.combining(c))
    if base and base != ch and all(ord(c) < 256 for c in base):
        return base
    small_form = ch.lower()
    if small_form in _CYRILLIC:
        letters = _CYRILLIC[small_form]
        return letters if ch == small_form else letters.capitalize()
    name = unicodedata.name(ch, "")
    small = " SMALL " in name
    for marker in (" LETTER ", " LIGATURE "):
        if marker not in name:
            continue
        words = name.split(marker, 1)[1].split(" WITH ")[0].split(" ")
        if name.startswith("GREEK") and words[-1].isalpha():
            letter = _GREEK_DIGRAPHS.get(words[-1], words[-1][0]).lower()
        else:
            singles = [w for w in words if len(w) == 1 and w.isalpha() and w.isascii()]
            if not singles:
                return ""
            letter = "".join(singles).lower() if marker == " LIGATURE " else singles[-1].lower()
        return letter if small else letter.upper() if marker == " LIGATURE " else letter.capitalize()
    if unicodedata.category(ch).startswith("Z"):
        return " "
    return ""


def program_text(text):
    """text (a str) with every character outside Latin-1 turned into its closest letters."""
    out = []
    for ch in text:
        if ord(ch) < 256:
            out.append(ch)
        else:
            out.append(_closest_letters(ch))
    return "".join(out)


def program_bytes(text):
    """text (a str) in the program's character set; characters outside Latin-1 become their
    closest letters (program_text)."""
    out = bytearray()
    for ch in program_text(text):
        if ch in _REPLACED:
            out += _REPLACED[ch]
        else:
            out += ch.encode("latin-1")
    return bytes(out)
