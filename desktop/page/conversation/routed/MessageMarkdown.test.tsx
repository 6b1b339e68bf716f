import { describe, expect, test } from "vitest";
import { render } from "@testing-library/preact";
import { MessageMarkdown, renderInline } from "./MessageMarkdown";

/** The drawn blocks as compact tags, e.g. "div", "ol[2]", "pre", "gap". */
function shape(text: string): string[] {
  const { container } = render(<MessageMarkdown text={text} />);
  const md = container.querySelector(".md-body") as HTMLElement;
  return [...md.children].map((el) => {
    if (el.classList.contains("md-gap")) return "gap";
    if (el.classList.contains("md-h")) return "h";
    if (el.tagName === "OL" || el.tagName === "UL") return `${el.tagName.toLowerCase()}[${el.children.length}]`;
    return el.tagName.toLowerCase();
  });
}

function drawn(text: string): HTMLElement {
  return render(<MessageMarkdown text={text} />).container.querySelector(".md-body") as HTMLElement;
}

describe("MessageMarkdown blocks", () => {
  test.each<[string, string, string[]]>([
    ["a line and two numbered items", "Steps:\n1. one\n2. two", ["div", "ol[2]"]],
    ["numbered items split by a blank line", "1. one\n\n2. two", ["ol[1]", "gap", "ol[1]"]],
    ["a dash item then a numbered item", "- dash\n1) numbered", ["ul[1]", "ol[1]"]],
    ["star items, indented", "* a\n   * b\n\t- c", ["ul[3]"]],
    ["headings of one to four hashes", "# a\n## b\n#### d", ["h", "h", "h"]],
    ["five hashes or a hash glued to a word", "##### five\n#word", ["div", "div"]],
    ["a blank line of spaces", "a\n   \nb", ["div", "gap", "div"]],
    ["a fence closes an open list", "- a\n```js\nx\n```\n- b", ["ul[1]", "pre", "ul[1]"]],
    ["a fence never closed runs to the end", "a\n```\n- not an item\n# nor a heading", ["div", "pre"]],
    ["a dash without text is plain", "-\n- ", ["div", "div"]],
  ])("%s", (_name, text, blocks) => {
    expect(shape(text)).toEqual(blocks);
  });

  test("carriage returns: items and headings are not recognised, fences and blanks are", () => {
    expect(shape("- item\r\n1. one\r\n# head\r\n\r\n```\r\ncode\r\n```\r\nend")).toEqual([
      "div",
      "div",
      "div",
      "gap",
      "pre",
      "div",
    ]);
  });

  test("fenced lines stay verbatim, markers included, and the opening info is dropped", () => {
    const md = drawn("```ts\n**not bold** `x`\n  - kept\n```");
    const pre = md.querySelector("pre.md-pre") as HTMLElement;
    expect(pre.textContent).toBe("**not bold** `x`\n  - kept");
    expect(pre.querySelector("b, code")).toBeNull();
  });

  test("ordered lists drop the written numbers and render the rest inline", () => {
    const md = drawn("7. **first** step\n9) `second`");
    const items = [...md.querySelectorAll("ol.md-list > li")];
    expect(items.map((li) => li.textContent)).toEqual(["first step", "second"]);
    expect(items[0]?.querySelector("b")?.textContent).toBe("first");
    expect(items[1]?.querySelector("code.md-code")?.textContent).toBe("second");
  });

  test("items and headings are read as their patterns read them, space runs and line ends included", () => {
    // The rule as patterns: exact, but slow on long runs of white space, so kept here as the measure.
    const patterns: [string, RegExp][] = [
      ["li", /^\s*[-*]\s+(.+)$/],
      ["li", /^\s*\d+[.)]\s+(.+)$/],
      ["h", /^#{1,4}\s+(.+)$/],
    ];
    const expected = (line: string): string => {
      for (const [kind, pattern] of patterns) {
        const match = pattern.exec(line);
        if (match) return `${kind}:${match[1]}`;
      }
      return line.trim() === "" ? "gap" : `div:${line}`;
    };
    const seen = (line: string): string => {
      const block = drawn(line).firstElementChild as HTMLElement;
      if (block.classList.contains("md-gap")) return "gap";
      if (block.classList.contains("md-h")) return `h:${block.textContent}`;
      if (block.matches(".md-list")) return `li:${block.textContent}`;
      return `div:${block.textContent}`;
    };
    const markers = ["-", "*", " -", "12.", "3)", "#", "####", "#####", "x"];
    const rests = [
      "",
      " ",
      "  ",
      " \t ",
      " \r",
      "  \r",
      " a",
      "   a b ",
      " a\r",
      " a\rb",
      " \u2028",
      "\u2028 a",
      "\r a",
      "   x",
    ];
    for (const marker of markers) {
      for (const rest of rests)
        expect(seen(marker + rest), JSON.stringify(marker + rest)).toBe(expected(marker + rest));
    }
  });

  test("a marker before a long run of spaces and a carriage return is read in one pass", () => {
    // As patterns, each of these lines took minutes: every split of the run was tried to the line's end.
    const run = " ".repeat(200_000);
    expect(shape(`- ${run}\r\n1. ${run}\r\n# ${run}\r\n- ${run}x`)).toEqual(["div", "div", "div", "ul[1]"]);
  });

  test("markup in the text is never interpreted as page markup", () => {
    const md = drawn('<img src=x onerror="alert(1)"> **<b>x</b>**');
    expect(md.querySelector("img")).toBeNull();
    expect(md.querySelector("b")?.textContent).toBe("<b>x</b>");
  });
});

describe("renderInline", () => {
  const pieces = (line: string): string[] => {
    const { container } = render(<p>{renderInline(line, "k")}</p>);
    return [...(container.firstChild as HTMLElement).childNodes].map((n) =>
      n.nodeType === Node.TEXT_NODE ? `text:${n.textContent}` : `${n.nodeName.toLowerCase()}:${n.textContent}`,
    );
  };

  test.each<[string, string[]]>([
    ["**bold** then `code`", ["b:bold", "text: then ", "code:code"]],
    ["**a*b**", ["text:**a*b**"]],
    ["single *stars* and _under_ stay", ["text:single *stars* and _under_ stay"]],
    ["unpaired ** and ` markers", ["text:unpaired ** and ` markers"]],
    ["`**inside code**`", ["code:**inside code**"]],
    ["**`inside bold`**", ["b:`inside bold`"]],
    ["`a` `b`", ["code:a", "text: ", "code:b"]],
    ["****", ["text:****"]],
    ["", []],
  ])("%j", (line, expected) => {
    expect(pieces(line)).toEqual(expected);
  });
});
