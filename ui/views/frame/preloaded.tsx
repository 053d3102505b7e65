// A screen shipped as a script of its own: asked for when the page starts, so it is in long before
// anyone opens it. Unlike React.lazy it waits on no timer and shows no fallback; for the moment it
// may still be on its way the view stays empty.
import { useEffect, useState, type ComponentType } from 'react';

export function preloaded<P extends object>(load: Promise<ComponentType<P>>): ComponentType<P> {
  let ready: ComponentType<P> | null = null;
  void load.then((component) => {
    ready = component;
  });
  return function Preloaded(props: P) {
    const [Screen, setScreen] = useState<ComponentType<P> | null>(() => ready);
    useEffect(() => {
      if (Screen) return;
      let mounted = true;
      void load.then((component) => {
        if (mounted) setScreen(() => component);
      });
      return () => {
        mounted = false;
      };
    }, [Screen]);
    return Screen ? <Screen {...props} /> : null;
  };
}
