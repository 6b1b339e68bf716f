/** The ZUL mark picture as a rounded square block, decorative only. */
export function MarkImage({ size = 26 }: { size?: number }) {
  return <img class="markimg" src="zul-mark.png" width={size} height={size} alt="" aria-hidden="true" />;
}
