import { useEffect, useState } from "preact/hooks";
import { fetchScreenshot } from "../client/api";

/** A capture's image: its page-local address, still on its way, or not to be had. */
export type Picture = { url: string } | "loading" | "gone";

/**
 * The image of the capture at `path`, fetched again whenever `fetchFor` changes (by default the
 * path; a result may retake its capture under the same path) and released when the card goes.
 */
export function useScreenshot(path: string, fetchFor: unknown = path): Picture {
  const [picture, setPicture] = useState<Picture>("loading");
  useEffect(() => {
    let shown = true;
    let made = "";
    setPicture("loading");
    fetchScreenshot(path).then(
      (url) => {
        made = url;
        if (shown) setPicture({ url });
        else URL.revokeObjectURL(url);
      },
      () => shown && setPicture("gone"),
    );
    return () => {
      shown = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [fetchFor]);
  return picture;
}
