import { MarkImage } from "../../kit/MarkImage";

/**
 * QR markup from the control plane drawn as an image whose source is the markup itself. A document
 * loaded as an image runs no script and fetches nothing, so markup that carries a script, an
 * event handler, foreign content or outside links stays inert; the code's squares still draw.
 */
export function qrImageSource(svg: string): string {
  return "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
}

/** The pixel width the markup gives its root element, when it gives one that can be drawn. */
export function svgOwnWidth(svg: string): number | null {
  const root = /<svg\b[^>]*>/i.exec(svg)?.[0] ?? "";
  const width = /\swidth\s*=\s*["']?\s*(\d+(?:\.\d+)?)\s*(px)?\s*["']?[\s/>]/i.exec(root)?.[1];
  const pixels = width === undefined ? NaN : Number(width);
  return pixels >= 40 && pixels <= 600 ? pixels : null;
}

/** Codes without a size of their own are drawn this wide. */
export const DEFAULT_QR_PIXELS = 200;

/** A QR code on a white box with the ZUL mark over its centre. */
export function QrCode({ svg, label, pixels }: { svg: string; label: string; pixels: number }) {
  return (
    <div class="pair-qr" data-qr role="img" aria-label={label}>
      <img class="pair-qr-img" src={qrImageSource(svg)} width={pixels} height={pixels} alt="" />
      <span class="pair-qr-mark">
        <MarkImage size={Math.round(pixels * 0.21)} />
      </span>
    </div>
  );
}
