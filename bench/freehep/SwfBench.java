// The FreeHEP SWF writer on the movie of the SWF writer benchmark: 1,000 frames of 10 placed DefineShape3
// (alpha fill, line, 4 straight and 4 curved edges), built and written into memory as a compressed
// version 8 file. Prints the bytes written and the median milliseconds of ten runs after warm-up.
import java.awt.Color;
import java.awt.Dimension;
import java.awt.geom.AffineTransform;
import java.awt.geom.Rectangle2D;
import java.io.ByteArrayOutputStream;
import java.util.Arrays;
import java.util.Vector;

import org.freehep.graphicsio.swf.DefineShape3;
import org.freehep.graphicsio.swf.FillStyle;
import org.freehep.graphicsio.swf.FillStyleArray;
import org.freehep.graphicsio.swf.LineStyle;
import org.freehep.graphicsio.swf.LineStyleArray;
import org.freehep.graphicsio.swf.PlaceObject2;
import org.freehep.graphicsio.swf.SWFOutputStream;
import org.freehep.graphicsio.swf.SWFShape;
import org.freehep.graphicsio.swf.ShowFrame;

public class SwfBench {
    static int write() throws Exception {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        SWFOutputStream out = new SWFOutputStream(bytes, 8, new Dimension(550, 400), 12f, true);
        int id = 1;
        for (int frame = 0; frame < 1000; ++frame) {
            for (int i = 0; i < 10; ++i) {
                int x = (i * 37 + frame) % 400 * 20, y = (i * 53 + frame * 3) % 300 * 20;
                FillStyleArray fills = new FillStyleArray();
                fills.add(new FillStyle(new Color(200, (frame + i) % 256, 40, 180)));
                LineStyleArray lines = new LineStyleArray();
                lines.add(new LineStyle(40, new Color(0, 0, 255, 255)));
                Vector<SWFShape.Record> records = new Vector<SWFShape.Record>();
                records.add(new SWFShape.ShapeRecord(true, x, y, 1, 0, 1));
                records.add(new SWFShape.EdgeRecord(1200, 0));
                records.add(new SWFShape.EdgeRecord(400, 0, 0, 400));
                records.add(new SWFShape.EdgeRecord(0, 800));
                records.add(new SWFShape.EdgeRecord(-200, 200, -200, 0));
                records.add(new SWFShape.EdgeRecord(-800, 0));
                records.add(new SWFShape.EdgeRecord(-200, 0, 0, -200));
                records.add(new SWFShape.EdgeRecord(0, -800));
                records.add(new SWFShape.EdgeRecord(0, -200, 200, 0));
                Rectangle2D bounds = new Rectangle2D.Double(x - 20, y - 20, 1640, 1440);
                out.writeTag(new DefineShape3(id, bounds, fills, lines, new SWFShape(records)));
                out.writeTag(new PlaceObject2(id, frame * 10 + i + 1, new AffineTransform()));
                ++id;
            }
            out.writeTag(new ShowFrame());
        }
        out.close();
        return bytes.size();
    }

    public static void main(String[] args) throws Exception {
        int size = 0;
        for (int i = 0; i < 10; ++i) size = write();  // warm-up
        double[] ms = new double[10];
        for (int i = 0; i < ms.length; ++i) {
            long start = System.nanoTime();
            size = write();
            ms[i] = (System.nanoTime() - start) / 1e6;
        }
        Arrays.sort(ms);
        System.out.println("bytes " + size);
        System.out.println("ms " + (ms[4] + ms[5]) / 2);
    }
}
