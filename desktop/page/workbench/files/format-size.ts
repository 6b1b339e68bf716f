const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

/** `numerator / denominator` with one decimal, halves rounded up, free of binary rounding surprises. */
export function oneDecimal(numerator: number, denominator: number): string {
  return (Math.round((numerator * 10) / denominator) / 10).toFixed(1);
}

/** A byte count as "1023 B", "2 KB", "1.0 MB" or "1.5 GB"; nothing for an absent or impossible count. */
export function formatSize(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes) || bytes < 0) return "";
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${Math.round(bytes / KB)} KB`;
  if (bytes < GB) return `${oneDecimal(bytes, MB)} MB`;
  return `${oneDecimal(bytes, GB)} GB`;
}
