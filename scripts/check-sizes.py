#!/usr/bin/env python3
"""Checks that app_source/ stays readable: no file over 1,200 lines, no function body over 150 lines.

A function body is measured from the line of its opening brace to the line of its closing brace,
both included. Free functions, member functions defined outside or inside their class, and
lambdas held by a variable at namespace or class scope each count as one function; a lambda or a
local class inside a function is part of that function's body.

The reader is a small C++ tokenizer, not a compiler: comments, string and character literals
(raw strings and digit separators too) and preprocessor lines are set aside first, then the braces
are followed scope by scope. Exits with 1 and lists each file or function that is too long, or
prints nothing and exits 0.
"""
import os
import re
import sys

MAX_FILE_LINES = 1200
MAX_FUNCTION_LINES = 150

SOURCE_ENDINGS = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')
CLASS_KEYS = ('class', 'struct', 'union', 'enum')
IDENTIFIER = re.compile(r'[A-Za-z_][A-Za-z_0-9]*')
STRING_PREFIX = re.compile(r'(?:u8|u|U|L)?R?$')
PUNCTUATION = ('::', '->', '...')


class Token:
    __slots__ = ('text', 'line')

    def __init__(self, text, line):
        self.text = text
        self.line = line


def tokenize(text):
    """The file as tokens with their line numbers, without comments and preprocessor lines.

    A string or character literal becomes one token '"' or "'"; nothing inside it is looked at.
    """
    tokens = []
    i, line, size = 0, 1, len(text)
    at_line_start = True
    while i < size:
        c = text[i]
        if c == '\n':
            line += 1
            i += 1
            at_line_start = True
            continue
        if c in ' \t\r\f\v':
            i += 1
            continue
        if c == '\\' and text.startswith('\n', i + 1):
            line += 1
            i += 2
            continue
        if c == '#' and at_line_start:
            # A preprocessor line, with its continuation lines and any comments on it.
            while i < size and text[i] != '\n':
                if text[i] == '\\' and text.startswith('\n', i + 1):
                    line += 1
                    i += 2
                elif text.startswith('/*', i):
                    end = text.find('*/', i + 2)
                    end = size if end < 0 else end + 2
                    line += text.count('\n', i, end)
                    i = end
                elif text.startswith('//', i):
                    while i < size and text[i] != '\n':
                        i += 1
                else:
                    i += 1
            continue
        at_line_start = False
        if text.startswith('//', i):
            while i < size and text[i] != '\n':
                if text[i] == '\\' and text.startswith('\n', i + 1):
                    line += 1
                    i += 1
                i += 1
            continue
        if text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = size if end < 0 else end + 2
            line += text.count('\n', i, end)
            i = end
            continue
        if c.isalpha() or c == '_':
            match = IDENTIFIER.match(text, i)
            word = match.group()
            end = match.end()
            if end < size and text[end] in '"\'' and STRING_PREFIX.match(word):
                if word.endswith('R') and text[end] == '"':
                    i, line = skip_raw_string(text, end, line, tokens)
                else:
                    i, line = skip_quoted(text, end, line, tokens)
                continue
            tokens.append(Token(word, line))
            i = end
            continue
        if c.isdigit() or (c == '.' and i + 1 < size and text[i + 1].isdigit()):
            end = i + 1
            while end < size:
                d = text[end]
                if d.isalnum() or d in '._':
                    end += 1
                elif d == "'" and end + 1 < size and text[end + 1].isalnum():
                    end += 1  # a digit separator
                elif d in '+-' and text[end - 1] in 'eEpP':
                    end += 1
                else:
                    break
            tokens.append(Token('0', line))
            i = end
            continue
        if c in '"\'':
            i, line = skip_quoted(text, i, line, tokens)
            continue
        for punct in PUNCTUATION:
            if text.startswith(punct, i):
                tokens.append(Token(punct, line))
                i += len(punct)
                break
        else:
            tokens.append(Token(c, line))
            i += 1
    return tokens


def skip_quoted(text, i, line, tokens):
    """Steps over the literal opening at text[i] ('"' or "'"), adding one token for it."""
    quote = text[i]
    tokens.append(Token(quote, line))
    i += 1
    size = len(text)
    while i < size:
        c = text[i]
        if c == '\\':
            if text.startswith('\n', i + 1):
                line += 1
            i += 2
            continue
        if c == quote:
            return i + 1, line
        if c == '\n':  # an unterminated literal ends at the line's end
            return i, line
        i += 1
    return i, line


def skip_raw_string(text, i, line, tokens):
    """Steps over a raw string R"delim( ... )delim" whose quote is at text[i]."""
    tokens.append(Token('"', line))
    open_paren = text.find('(', i)
    if open_paren < 0:
        return len(text), line
    closing = ')' + text[i + 1:open_paren] + '"'
    end = text.find(closing, open_paren)
    end = len(text) if end < 0 else end + len(closing)
    return end, line + text.count('\n', i, end)


def past_match(tokens, i, opening, closing):
    """The index just past the token that closes the opening token at tokens[i] (len(tokens) when
    nothing does). Between angle brackets, what stands in parentheses is passed over, so that a
    comparison in a template argument closes nothing."""
    depth = parens = 0
    while i < len(tokens):
        text = tokens[i].text
        if opening == '<' and text in '()':
            parens += 1 if text == '(' else -1
        elif parens > 0:
            pass
        elif text == opening:
            depth += 1
        elif text == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def skip_balanced(tokens, i):
    """The index just past the '}' that closes the '{' at tokens[i]."""
    return past_match(tokens, i, '{', '}')


def top_level(head):
    """The positions and texts of the tokens of head that stand outside any () or []."""
    depth = 0
    for position, token in enumerate(head):
        text = token.text
        if text in '([':
            depth += 1
        elif text in ')]':
            depth -= 1
        elif depth == 0:
            yield position, text


def strip_template_prefix(head):
    """head without leading 'template <...>' clauses (whose 'class' words are not class keys)."""
    while head and head[0].text == 'template':
        if len(head) < 2 or head[1].text != '<':
            return []
        end = past_match(head, 1, '<', '>')
        if end > len(head) or head[end - 1].text != '>':
            return []
        head = head[end:]
    return head


def function_name(head):
    """A readable name for the function whose signature is head: the qualified name before its '('."""
    head = strip_template_prefix(head)
    paren = next((p for p, token in enumerate(head) if token.text == '('), len(head))
    if 0 < paren < len(head) - 1 and head[paren - 1].text == 'operator' and head[paren + 1].text == ')':
        paren += 2  # operator()
    name = []
    position = paren - 1
    operator = next((p for p in range(paren - 1, -1, -1) if head[p].text == 'operator'), None)
    if operator is not None and paren - operator <= 3:
        symbol = ''.join(token.text for token in head[operator + 1:paren])
        name = ['operator' + (' ' if IDENTIFIER.match(symbol) else '') + symbol]
        position = operator - 1
    wanted_word = not name
    while position >= 0:
        text = head[position].text
        if wanted_word and text == '>':
            # The template arguments of a specialization: back to their '<'.
            depth, start = 0, position
            while position >= 0:
                depth += {'>': 1, '<': -1}.get(head[position].text, 0)
                if depth == 0:
                    break
                position -= 1
            name.insert(0, ''.join(token.text for token in head[max(position, 0):start + 1]))
            position -= 1
            continue
        if wanted_word and IDENTIFIER.fullmatch(text):
            name.insert(0, text)
            wanted_word = False
        elif text in ('::', '~'):
            name.insert(0, text)
            wanted_word = True
        else:
            break
        position -= 1
    return ''.join(name).strip() or '(function)'


def lambda_name(head):
    """The name of the variable that holds a lambda: the word before the '='."""
    equals = next(p for p, text in top_level(head) if text == '=')
    return head[equals - 1].text if equals > 0 else '(lambda)'


def classify(head):
    """What the '{' after head opens: 'namespace', 'class', 'enum', 'function', 'lambda' or 'data'."""
    head = strip_template_prefix(head)
    words = [text for _, text in top_level(head)]
    if not words:
        return 'data'
    if 'namespace' in words or (words[0] == 'extern' and len(head) > 1 and head[1].text == '"'):
        return 'namespace'
    if '=' in words and not any(head[p].text == 'operator' for p in range(len(head))):
        equals = next(p for p, text in top_level(head) if text == '=')
        rest = head[equals + 1:]
        return 'lambda' if rest and rest[0].text == '[' else 'data'
    has_paren = any(token.text == '(' for token in head)
    key = next((text for text in words if text in CLASS_KEYS), None)
    if key is not None:
        before_paren = []
        for token in head:
            if token.text == '(':
                break
            before_paren.append(token.text)
        if not has_paren or ':' in before_paren:
            return 'enum' if key == 'enum' else 'class'
    if has_paren:
        return 'function'
    return 'data'


def in_member_initializers(head):
    """Whether head ends inside a constructor's member initializer list (': a_(1), b_')."""
    depth = 0
    closed = False
    for token in head:
        text = token.text
        if text in '([':
            depth += 1
        elif text in ')]':
            depth -= 1
            closed = closed or depth == 0
        elif text == ':' and depth == 0 and closed:
            last = head[-1].text
            return bool(IDENTIFIER.fullmatch(last)) or last == '>'
    return False


def scan_scope(tokens, i, functions):
    """Reads a namespace or class scope from tokens[i] up to its closing '}' and returns the index
    past it. Each function body found is added to functions as (name, first line, last line)."""
    head_start = i
    while i < len(tokens):
        text = tokens[i].text
        if text == ';':
            i += 1
            head_start = i
        elif text == '}':
            return i + 1
        elif text == ':' and i - head_start == 1 and tokens[head_start].text in (
                'public', 'private', 'protected'):
            i += 1
            head_start = i
        elif text == '{':
            head = tokens[head_start:i]
            kind = classify(head)
            if kind in ('namespace', 'class'):
                i = scan_scope(tokens, i + 1, functions)
                head_start = i
            elif kind in ('function', 'lambda') and not in_member_initializers(head):
                end = skip_balanced(tokens, i)
                name = lambda_name(head) if kind == 'lambda' else function_name(head)
                functions.append((name, tokens[i].line, tokens[end - 1].line))
                i = end
                head_start = i
            else:
                # Braced data, an enum's list or a member's initializer inside a constructor's
                # initializer list: the head goes on until the next ';' or body.
                i = skip_balanced(tokens, i)
                if kind == 'enum':
                    head_start = i
        else:
            i += 1
    return i


def check(root):
    problems = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for file in sorted(files):
            if not file.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.join(folder, file)
            rel = os.path.relpath(path, root).replace(os.sep, '/')
            with open(path, encoding='utf-8', errors='replace') as source:
                text = source.read()
            lines = text.count('\n') + (0 if text.endswith('\n') or not text else 1)
            if lines > MAX_FILE_LINES:
                problems.append(f'{rel}: {lines} lines (at most {MAX_FILE_LINES})')
            functions = []
            tokens = tokenize(text)
            i = 0
            while i < len(tokens):
                i = scan_scope(tokens, i, functions)  # a stray '}' at file level is stepped over
            for name, first, last in functions:
                length = last - first + 1
                if length > MAX_FUNCTION_LINES:
                    problems.append(f'{rel}:{first}: {name} has a body of {length} lines '
                                    f'(at most {MAX_FUNCTION_LINES})')
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(os.path.join(here, '..', 'app_source'))
    if len(sys.argv) > 1:
        root = sys.argv[1]
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f'check-sizes: {len(problems)} file(s) or function(s) too long (see scripts/check-sizes.py)')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
