import { mkdtemp, mkdir, writeFile, realpath, readdir, lstat, stat, rm, symlink } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { HttpError } from "./http.js";

/** The most entries one listing sends. */
export const LIST_LIMIT = 500;

const SEED: Record<string, string> = {
  "C/Users/alex/Desktop/todo.txt": "- call Marta about the exporter\n- renew the domain\n",
  "C/Users/alex/Documents/notes/meeting-2026-12-10.md":
    "# Stand-up\n\n- exporter refactor: halfway\n- site tests: 3 failing\n",
  "C/Users/alex/Documents/invoice-spec.txt": "Invoices are exported monthly as CSV with a semicolon separator.\n",
  "C/Users/alex/Documents/.private-notes.txt": "hidden notes\n",
  "C/Users/alex/Downloads/quarterly-report.csv": "quarter;revenue\nQ1;12000\nQ2;15500\nQ3;14100\n",
  "C/Users/alex/Downloads/setup-notes.txt": "Installer notes.\n",
  "C/Users/alex/Pictures/README.txt": "Photos are synchronised by Syncthing.\n",
  "C/Users/alex/Projects/billing/package.json": '{ "name": "billing", "private": true }\n',
  "C/Users/alex/Projects/billing/src/export/invoice.ts":
    "export function exportInvoices(rows: string[][]) {\n  return rows.map((r) => r.join(';')).join('\\n');\n}\n",
  "C/Users/alex/Projects/alex-site/index.html": "<!doctype html><title>Alex</title>\n",
  "C/Users/alex/Projects/alex-site/.gitignore": "node_modules/\n",
  "D/Backups/2026-11.zip.txt": "(backup placeholder)\n",
  "D/Media/podcast-notes.txt": "Episode 12: tooling.\n",
};

/**
 * The simulator's own folder of files, seeded at start: the only files the files API shows.
 * Every path from a request is checked to stay inside it, also through links.
 */
export class Sandbox {
  private constructor(readonly root: string) {}

  static async create(): Promise<Sandbox> {
    const root = await realpath(await mkdtemp(path.join(os.tmpdir(), "zul-sim-files-")));
    const sandbox = new Sandbox(root);
    await sandbox.seed();
    return sandbox;
  }

  get home(): string {
    return path.join(this.root, "C", "Users", "alex");
  }

  get drives(): { name: string; path: string; free: number }[] {
    return [
      { name: "C:", path: path.join(this.root, "C"), free: 182_403_547_136 },
      { name: "D:", path: path.join(this.root, "D"), free: 734_003_200_000 },
    ];
  }

  get places(): { name: string; path: string }[] {
    return ["Desktop", "Documents", "Downloads", "Pictures", "Projects"].map((name) => ({
      name,
      path: path.join(this.home, name),
    }));
  }

  async seed(): Promise<void> {
    for (const [relative, content] of Object.entries(SEED)) {
      const file = path.join(this.root, relative);
      await mkdir(path.dirname(file), { recursive: true });
      await writeFile(file, content);
    }
    // A folder with more entries than one listing sends.
    const photos = path.join(this.root, "D", "Photos", "2026");
    await mkdir(photos, { recursive: true });
    await Promise.all(
      Array.from({ length: LIST_LIMIT + 20 }, (_, i) =>
        writeFile(path.join(photos, `IMG_${String(i + 1).padStart(4, "0")}.jpg`), "jpeg"),
      ),
    );
    // A link that leads out of the sandbox: listed, but never followed.
    await symlink("/etc", path.join(this.home, "Documents", "system-config")).catch(() => undefined);
  }

  async remove(): Promise<void> {
    await rm(this.root, { recursive: true, force: true });
  }

  /** The real path a request names, refused with 400 when it leaves the sandbox. */
  async resolve(requested: string | null): Promise<string> {
    if (!requested) throw new HttpError(422, "path is required");
    if (requested.includes("\0")) throw new HttpError(400, "path is not valid");
    if (requested.split(/[\\/]/).includes("..")) throw new HttpError(400, "path must not contain ..");
    if (!path.isAbsolute(requested)) throw new HttpError(400, "path must be absolute");
    const resolved = path.resolve(requested);
    if (!this.inside(resolved)) throw new HttpError(400, "path is outside the files ZUL may read");
    let real: string;
    try {
      real = await realpath(resolved);
    } catch {
      throw new HttpError(404, "no such file or folder");
    }
    if (!this.inside(real)) throw new HttpError(400, "path leads outside the files ZUL may read");
    return real;
  }

  private inside(candidate: string): boolean {
    return candidate === this.root || candidate.startsWith(this.root + path.sep);
  }

  async list(requested: string | null, showHidden: boolean) {
    const folder = await this.resolve(requested);
    if (!(await stat(folder)).isDirectory()) throw new HttpError(400, "path is not a folder");
    const names = (await readdir(folder)).filter((name) => showHidden || !name.startsWith("."));
    const entries = await Promise.all(names.map((name) => this.entry(folder, name)));
    entries.sort((a, b) => (a.kind === b.kind ? a.name.localeCompare(b.name) : a.kind === "dir" ? -1 : 1));
    const sent = entries.slice(0, LIST_LIMIT);
    const atDriveRoot = this.drives.some((drive) => drive.path === folder) || folder === this.root;
    return {
      path: folder,
      ...(atDriveRoot ? {} : { parent: path.dirname(folder) }),
      entries: sent,
      truncated: entries.length > sent.length,
      count: sent.length,
    };
  }

  private async entry(folder: string, name: string) {
    const full = path.join(folder, name);
    const info = await lstat(full);
    if (info.isSymbolicLink()) {
      const target = await realpath(full).catch(() => null);
      if (!target || !this.inside(target))
        return {
          name,
          path: full,
          kind: "link",
          modified: Math.round(info.mtimeMs / 1000),
          unreadable: "leads outside the files ZUL may read",
        };
      const linked = await stat(target);
      return {
        name,
        path: full,
        kind: linked.isDirectory() ? "dir" : "file",
        size: linked.size,
        modified: Math.round(linked.mtimeMs / 1000),
      };
    }
    return {
      name,
      path: full,
      kind: info.isDirectory() ? "dir" : info.isFile() ? "file" : "other",
      ...(info.isFile() ? { size: info.size } : {}),
      modified: Math.round(info.mtimeMs / 1000),
    };
  }

  /** A file to download: its real path and size; folders are refused. */
  async file(requested: string | null): Promise<{ path: string; size: number }> {
    const real = await this.resolve(requested);
    const info = await stat(real);
    if (!info.isFile()) throw new HttpError(400, "path is not a file");
    return { path: real, size: info.size };
  }

  /**
   * Writes a file the agent produced (a saved QR code) into the user's Downloads and answers its
   * path as the Windows control plane names it ("C:\Users\alex\Downloads\name").
   */
  async saveDownload(name: string, bytes: Buffer): Promise<string> {
    const file = path.join(this.home, "Downloads", name);
    await mkdir(path.dirname(file), { recursive: true });
    await writeFile(file, bytes);
    return this.windowsPath(file);
  }

  /** A sandbox path as Windows writes it: the drive folder becomes "C:", separators backslashes. */
  windowsPath(file: string): string {
    const [drive, ...rest] = path.relative(this.root, file).split(path.sep);
    return [`${drive ?? "C"}:`, ...rest].join("\\");
  }
}
